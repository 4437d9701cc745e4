// The web client's import graph and the house rules over it. Every folder under a root (web/tesk,
// web/tolva) has a layer: a plug-in's comes from its manifest (`layer: N`), a library's from the
// table passed in. The rules:
//   - no import from a folder on a higher layer;
//   - another folder is reached only through its `api.ts` (the composition files at the root of
//     web/tesk, which pair manifests with their plug-ins, are the one exception);
//   - no cycle between folders, and none between files.
// Test files (`*.test.ts`) and test support (`testing/` folders) are outside the rules: they may
// reach any module they test. Surplus `api.ts` names (exported but used by no other folder) are
// reported apart, as warnings.
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve, sep } from 'node:path';
import ts from 'typescript';

export interface GraphRoot {
  /** Absolute path of the folder whose subfolders are the layered folders. */
  dir: string;
  /** A short name used in messages ("tesk", "tolva"). */
  name: string;
  /** When set, the whole root is one folder on this layer (the design system). */
  wholeLayer?: number;
}

export interface ImportRulesConfig {
  repoRoot: string;
  roots: GraphRoot[];
  /** Layers of the folders without a manifest, by folder name. */
  libraryLayers: Record<string, number>;
  /** Folders any file may reach into (the plug-in kernel every plug-in is written against). */
  openFolders?: string[];
}

export interface ImportEdge {
  from: string;
  to: string;
  typeOnly: boolean;
}

export interface Violation {
  kind: 'upward-import' | 'deep-import' | 'folder-cycle' | 'file-cycle' | 'unlayered-folder';
  message: string;
}

export interface ImportReport {
  violations: Violation[];
  surplusApiNames: { folder: string; names: string[] }[];
  fileCount: number;
}

interface SourceFile {
  path: string; // repo-relative, forward slashes
  folder: string | null; // "tesk/chart-model", or null for a composition file at a root's top
  isCompositionFile: boolean;
}

const sourceExtension = /\.(ts|mts)$/;

function isExcluded(relPath: string): boolean {
  return (
    relPath.endsWith('.test.ts') ||
    relPath.endsWith('.d.ts') ||
    relPath.endsWith('/testing.ts') ||
    relPath.split('/').includes('testing')
  );
}

function walk(dir: string, out: string[]): void {
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    if (entry.name === 'node_modules' || entry.name.startsWith('.')) continue;
    const full = join(dir, entry.name);
    if (entry.isDirectory()) walk(full, out);
    else if (sourceExtension.test(entry.name)) out.push(full);
  }
}

const toPosix = (p: string): string => p.split(sep).join('/');

function describeFile(config: ImportRulesConfig, absPath: string): SourceFile | null {
  for (const root of config.roots) {
    const rel = toPosix(relative(root.dir, absPath));
    if (rel.startsWith('..')) continue;
    const path = toPosix(relative(config.repoRoot, absPath));
    if (root.wholeLayer !== undefined) return { path, folder: root.name, isCompositionFile: false };
    const parts = rel.split('/');
    if (parts.length === 1) return { path, folder: null, isCompositionFile: true };
    return { path, folder: `${root.name}/${parts[0]}`, isCompositionFile: false };
  }
  return null;
}

function resolveImport(fromAbs: string, spec: string): string | null {
  if (!spec.startsWith('.')) return null;
  const base = resolve(dirname(fromAbs), spec);
  for (const candidate of [base, `${base}.ts`, join(base, 'index.ts')]) {
    try {
      if (statSync(candidate).isFile()) return candidate;
    } catch {
      // not this one
    }
  }
  return null;
}

/** Names an `export` declaration or `export { … }` clause of a file offers. */
function exportedNames(text: string, fileName: string): string[] {
  const source = ts.createSourceFile(fileName, text, ts.ScriptTarget.Latest, false);
  const names: string[] = [];
  for (const statement of source.statements) {
    if (ts.isExportDeclaration(statement) && statement.exportClause && ts.isNamedExports(statement.exportClause)) {
      for (const element of statement.exportClause.elements) names.push(element.name.text);
      continue;
    }
    const modifiers = ts.canHaveModifiers(statement) ? ts.getModifiers(statement) : undefined;
    if (!modifiers?.some((m) => m.kind === ts.SyntaxKind.ExportKeyword)) continue;
    if (ts.isVariableStatement(statement)) {
      for (const declaration of statement.declarationList.declarations) {
        if (ts.isIdentifier(declaration.name)) names.push(declaration.name.text);
      }
    } else if (
      (ts.isFunctionDeclaration(statement) ||
        ts.isClassDeclaration(statement) ||
        ts.isInterfaceDeclaration(statement) ||
        ts.isTypeAliasDeclaration(statement) ||
        ts.isEnumDeclaration(statement)) &&
      statement.name
    ) {
      names.push(statement.name.text);
    }
  }
  return names;
}

/** The names one file imports from another, or '*' for a namespace import or re-export. */
function importedNamesByTarget(text: string, fileName: string, fromAbs: string): Map<string, Set<string>> {
  const source = ts.createSourceFile(fileName, text, ts.ScriptTarget.Latest, false);
  const result = new Map<string, Set<string>>();
  const note = (spec: string, names: string[]): void => {
    const target = resolveImport(fromAbs, spec);
    if (!target) return;
    const set = result.get(target) ?? new Set<string>();
    for (const name of names) set.add(name);
    result.set(target, set);
  };
  const visit = (node: ts.Node): void => {
    if (ts.isImportDeclaration(node) && ts.isStringLiteral(node.moduleSpecifier)) {
      const clause = node.importClause;
      const names: string[] = [];
      if (clause?.name) names.push('default');
      if (clause?.namedBindings) {
        if (ts.isNamespaceImport(clause.namedBindings)) names.push('*');
        else for (const e of clause.namedBindings.elements) names.push((e.propertyName ?? e.name).text);
      }
      note(node.moduleSpecifier.text, names);
    } else if (ts.isExportDeclaration(node) && node.moduleSpecifier && ts.isStringLiteral(node.moduleSpecifier)) {
      const clause = node.exportClause;
      if (!clause || !ts.isNamedExports(clause)) note(node.moduleSpecifier.text, ['*']);
      else
        note(
          node.moduleSpecifier.text,
          clause.elements.map((e) => (e.propertyName ?? e.name).text),
        );
    } else if (
      ts.isCallExpression(node) &&
      node.expression.kind === ts.SyntaxKind.ImportKeyword &&
      node.arguments[0] &&
      ts.isStringLiteral(node.arguments[0])
    ) {
      note(node.arguments[0].text, ['*']);
    }
    ts.forEachChild(node, visit);
  };
  visit(source);
  return result;
}

function isTypeOnlyImport(text: string, fileName: string, fromAbs: string): Map<string, boolean> {
  const source = ts.createSourceFile(fileName, text, ts.ScriptTarget.Latest, false);
  const result = new Map<string, boolean>();
  for (const statement of source.statements) {
    let spec: string | null = null;
    let typeOnly = false;
    if (ts.isImportDeclaration(statement) && ts.isStringLiteral(statement.moduleSpecifier)) {
      spec = statement.moduleSpecifier.text;
      const clause = statement.importClause;
      typeOnly =
        !!clause &&
        (clause.isTypeOnly ||
          (!clause.name &&
            !!clause.namedBindings &&
            ts.isNamedImports(clause.namedBindings) &&
            clause.namedBindings.elements.length > 0 &&
            clause.namedBindings.elements.every((e) => e.isTypeOnly)));
    } else if (
      ts.isExportDeclaration(statement) &&
      statement.moduleSpecifier &&
      ts.isStringLiteral(statement.moduleSpecifier)
    ) {
      spec = statement.moduleSpecifier.text;
      typeOnly = statement.isTypeOnly;
    }
    if (spec === null) continue;
    const target = resolveImport(fromAbs, spec);
    if (!target) continue;
    // A file imported both ways counts as a value import.
    result.set(target, (result.get(target) ?? true) && typeOnly);
  }
  return result;
}

function manifestLayer(folderDir: string): number | null {
  try {
    const text = readFileSync(join(folderDir, 'manifest.ts'), 'utf8');
    const match = /\blayer:\s*(\d+)/.exec(text);
    return match ? Number(match[1]) : null;
  } catch {
    return null;
  }
}

/** Strongly connected components with more than one member (Tarjan, iterative). */
export function cycles(nodes: string[], edges: Map<string, Set<string>>): string[][] {
  let index = 0;
  const indices = new Map<string, number>();
  const low = new Map<string, number>();
  const onStack = new Set<string>();
  const stack: string[] = [];
  const found: string[][] = [];
  for (const start of nodes) {
    if (indices.has(start)) continue;
    const work: { node: string; next: string[] }[] = [];
    const enter = (node: string): void => {
      indices.set(node, index);
      low.set(node, index);
      index += 1;
      stack.push(node);
      onStack.add(node);
      work.push({ node, next: [...(edges.get(node) ?? [])] });
    };
    enter(start);
    while (work.length > 0) {
      const frame = work[work.length - 1]!;
      const next = frame.next.pop();
      if (next !== undefined) {
        if (!indices.has(next)) enter(next);
        else if (onStack.has(next)) low.set(frame.node, Math.min(low.get(frame.node)!, indices.get(next)!));
        continue;
      }
      work.pop();
      const parent = work[work.length - 1];
      if (parent) low.set(parent.node, Math.min(low.get(parent.node)!, low.get(frame.node)!));
      if (low.get(frame.node) === indices.get(frame.node)) {
        const component: string[] = [];
        let member: string;
        do {
          member = stack.pop()!;
          onStack.delete(member);
          component.push(member);
        } while (member !== frame.node);
        if (component.length > 1) found.push(component.sort());
      }
    }
  }
  return found;
}

export function checkImports(config: ImportRulesConfig): ImportReport {
  const files: string[] = [];
  for (const root of config.roots) walk(root.dir, files);
  const described = new Map<string, SourceFile>();
  for (const abs of files) {
    const file = describeFile(config, abs);
    if (file && !isExcluded(file.path)) described.set(abs, file);
  }

  const layers = new Map<string, number>();
  const violations: Violation[] = [];
  for (const root of config.roots) {
    if (root.wholeLayer !== undefined) {
      layers.set(root.name, root.wholeLayer);
      continue;
    }
    for (const entry of readdirSync(root.dir, { withFileTypes: true })) {
      if (!entry.isDirectory()) continue;
      const folder = `${root.name}/${entry.name}`;
      const layer = manifestLayer(join(root.dir, entry.name)) ?? config.libraryLayers[entry.name];
      if (layer === undefined) {
        const hasSources = [...described.values()].some((f) => f.folder === folder);
        if (hasSources) {
          violations.push({
            kind: 'unlayered-folder',
            message: `${folder} has no manifest and no entry in the library layer table.`,
          });
        }
        continue;
      }
      layers.set(folder, layer);
    }
  }

  const fileEdges = new Map<string, Set<string>>();
  const folderEdges = new Map<string, Set<string>>();
  const usedApiNames = new Map<string, Set<string>>(); // api.ts path -> names used by other folders
  const texts = new Map<string, string>();
  for (const [abs, file] of described) {
    const text = readFileSync(abs, 'utf8');
    texts.set(abs, text);
    const typeOnly = isTypeOnlyImport(text, abs, abs);
    const names = importedNamesByTarget(text, abs, abs);
    for (const [targetAbs, targetNames] of names) {
      const target = described.get(targetAbs);
      if (!target) continue;
      const edges = fileEdges.get(file.path) ?? new Set<string>();
      edges.add(target.path);
      fileEdges.set(file.path, edges);
      if (file.folder === target.folder || target.folder === null) continue;
      if (file.folder !== null) {
        const fe = folderEdges.get(file.folder) ?? new Set<string>();
        fe.add(target.folder);
        folderEdges.set(file.folder, fe);
      }
      const edgeText = `${file.path} imports ${target.path}`;
      if (file.isCompositionFile) continue;
      const fromLayer = file.folder ? layers.get(file.folder) : undefined;
      const toLayer = layers.get(target.folder);
      if (fromLayer !== undefined && toLayer !== undefined && toLayer > fromLayer && !typeOnly.get(targetAbs)) {
        violations.push({
          kind: 'upward-import',
          message: `${edgeText}: layer ${fromLayer} may not import from layer ${toLayer}.`,
        });
      } else if (fromLayer !== undefined && toLayer !== undefined && toLayer > fromLayer) {
        violations.push({
          kind: 'upward-import',
          message: `${edgeText} (types only): layer ${fromLayer} may not import from layer ${toLayer}.`,
        });
      }
      const isOpen =
        config.roots.some((r) => r.wholeLayer !== undefined && r.name === target.folder) ||
        (config.openFolders ?? []).includes(target.folder);
      if (!isOpen && !target.path.endsWith('/api.ts')) {
        violations.push({ kind: 'deep-import', message: `${edgeText}: another folder is reached through its api.ts.` });
      }
      if (target.path.endsWith('/api.ts')) {
        const used = usedApiNames.get(target.path) ?? new Set<string>();
        for (const name of targetNames) used.add(name);
        usedApiNames.set(target.path, used);
      }
    }
  }

  const folders = [...new Set([...described.values()].map((f) => f.folder).filter((f): f is string => f !== null))];
  for (const component of cycles(folders.sort(), folderEdges)) {
    violations.push({
      kind: 'folder-cycle',
      message: `Folders import each other in a circle: ${component.join(', ')}.`,
    });
  }
  const filePaths = [...described.values()].map((f) => f.path).sort();
  for (const component of cycles(filePaths, fileEdges)) {
    violations.push({ kind: 'file-cycle', message: `Files import each other in a circle: ${component.join(', ')}.` });
  }

  const surplusApiNames: { folder: string; names: string[] }[] = [];
  for (const [abs, file] of described) {
    if (!file.path.endsWith('/api.ts') || file.folder === null) continue;
    const used = usedApiNames.get(file.path) ?? new Set<string>();
    if (used.has('*')) continue;
    const unused = exportedNames(texts.get(abs) ?? '', abs).filter((name) => !used.has(name));
    if (unused.length > 0) surplusApiNames.push({ folder: file.folder, names: unused.sort() });
  }
  surplusApiNames.sort((a, b) => a.folder.localeCompare(b.folder));
  return { violations, surplusApiNames, fileCount: described.size };
}
