// The small language in which a style value can be replaced at run time, for example
// `background('secondary')` or `spacing(16)`. It is parsed, never evaluated.
import { TYPED_HELPERS, type StyleType } from './values.ts';

export type TokenType =
  | 'LPAREN'
  | 'RPAREN'
  | 'LBRACE'
  | 'RBRACE'
  | 'COLON'
  | 'COMMA'
  | 'STRING'
  | 'NUMBER'
  | 'IDENT'
  | 'EOF';

export interface Token {
  type: TokenType;
  value: string;
  pos: number; // index of the first character in the trimmed input
}

export class ParseError extends Error {
  override name = 'ParseError';
  constructor(
    message: string,
    readonly pos: number,
  ) {
    super(message);
  }
}

export type ParseResult = { success: true; value: unknown } | { success: false; error: string; position: number };

const VALID_HELPERS = [
  'background',
  'border',
  'text',
  'radius',
  'spacing',
  'blur',
  'shadow',
  'opacity',
  'duration',
  'zIndex',
  'transition',
  'cursor',
  'fontSize',
  'fontWeight',
  'lineHeight',
  'fontFamily',
  'letterSpacing',
  'iconSize',
  'componentHeight',
  'easing',
  'borderWidth',
  'ref',
  'semantic',
  'raw',
  'surface',
  'button',
  'control',
] as const;
type Helper = (typeof VALID_HELPERS)[number];

export function getValidHelpers(): string[] {
  return [...VALID_HELPERS];
}

const isHelper = (name: string): name is Helper => (VALID_HELPERS as readonly string[]).includes(name);

const PUNCTUATION: Readonly<Record<string, TokenType>> = {
  '(': 'LPAREN',
  ')': 'RPAREN',
  '{': 'LBRACE',
  '}': 'RBRACE',
  ':': 'COLON',
  ',': 'COMMA',
};

const isDigit = (ch: string | undefined) => ch !== undefined && ch >= '0' && ch <= '9';
const isIdentStart = (ch: string | undefined) => ch !== undefined && /[A-Za-z_$]/.test(ch);
const isIdentPart = (ch: string | undefined) => ch !== undefined && /[A-Za-z0-9_$]/.test(ch);

export function tokenize(input: string): Token[] {
  const tokens: Token[] = [];
  let i = 0;
  while (i < input.length) {
    const ch = input[i]!;
    if (/\s/.test(ch)) {
      i++;
    } else if (Object.hasOwn(PUNCTUATION, ch)) {
      tokens.push({ type: PUNCTUATION[ch]!, value: ch, pos: i });
      i++;
    } else if (ch === '"' || ch === "'") {
      const start = i;
      let value = '';
      i++;
      for (;;) {
        if (i >= input.length) throw new ParseError('Unterminated string', start);
        const c = input[i];
        if (c === '\\' && i + 1 < input.length) {
          value += input[i + 1];
          i += 2;
        } else if (c === ch) {
          i++;
          break;
        } else {
          value += c;
          i++;
        }
      }
      tokens.push({ type: 'STRING', value, pos: start });
    } else if (isDigit(ch) || (ch === '-' && isDigit(input[i + 1]))) {
      const start = i;
      i++;
      while (isDigit(input[i]) || input[i] === '.') i++;
      tokens.push({ type: 'NUMBER', value: input.slice(start, i), pos: start });
    } else if (isIdentStart(ch)) {
      const start = i;
      while (isIdentPart(input[i])) i++;
      tokens.push({ type: 'IDENT', value: input.slice(start, i), pos: start });
    } else {
      throw new ParseError(`Unexpected character: ${ch}`, i);
    }
  }
  tokens.push({ type: 'EOF', value: '', pos: input.length });
  return tokens;
}

class Parser {
  private m_index = 0;
  constructor(private readonly m_tokens: Token[]) {}

  private get current(): Token {
    // The lexer always ends the list with an end token, which the parser never passes.
    return this.m_tokens[this.m_index]!;
  }

  private advance(): Token {
    const token = this.current;
    if (token.type !== 'EOF') this.m_index++;
    return token;
  }

  private expect(type: TokenType): Token {
    const token = this.current;
    if (token.type !== type) throw new ParseError(`Expected ${type}, got ${token.type}`, token.pos);
    return this.advance();
  }

  document(): unknown {
    const value = this.expression();
    this.expect('EOF');
    return value;
  }

  private expression(): unknown {
    const token = this.current;
    switch (token.type) {
      case 'IDENT':
        return this.call();
      case 'STRING':
        throw new ParseError(
          "Bare strings are not valid style values. Use a helper like background('primary') or text('secondary')",
          token.pos,
        );
      case 'NUMBER':
        throw new ParseError(
          'Bare numbers are not valid style values. Use a helper like spacing(16) or opacity(0.5)',
          token.pos,
        );
      case 'LBRACE':
        throw new ParseError(
          "Bare objects are not valid style values. Use a helper like background({ type: 'solid', ... })",
          token.pos,
        );
      default:
        throw new ParseError(`Unexpected token: ${token.type}`, token.pos);
    }
  }

  private call(): unknown {
    const name = this.expect('IDENT');
    if (!isHelper(name.value)) throw new ParseError(`Unknown helper function: ${name.value}`, name.pos);
    this.expect('LPAREN');
    const argument = this.current.type === 'RPAREN' ? undefined : this.argument();
    this.expect('RPAREN');
    // Argument errors point at the token after the call.
    return describeCall(name.value, argument, this.current.pos);
  }

  private argument(): unknown {
    const found = this.operand(false);
    if (!found) throw new ParseError(`Expected argument, got: ${this.current.type}`, this.current.pos);
    return found.value;
  }

  private object(): Record<string, unknown> {
    this.expect('LBRACE');
    const members: Record<string, unknown> = {};
    while (this.current.type !== 'RBRACE') {
      const key = this.current;
      if (key.type !== 'IDENT' && key.type !== 'STRING') {
        throw new ParseError(`Expected property name, got: ${key.type}`, key.pos);
      }
      this.advance();
      this.expect('COLON');
      Object.defineProperty(members, key.value, {
        value: this.value(),
        enumerable: true,
        writable: true,
        configurable: true,
      });
      const next = this.current;
      if (next.type === 'COMMA') this.advance();
      else if (next.type !== 'RBRACE') throw new ParseError(`Expected ',' or '}', got: ${next.type}`, next.pos);
    }
    this.expect('RBRACE');
    return members;
  }

  private value(): unknown {
    const found = this.operand(true);
    if (!found) throw new ParseError(`Expected value, got: ${this.current.type}`, this.current.pos);
    return found.value;
  }

  // A text, a figure, an object or a call (inside objects also true or false); nothing when
  // the current token starts none of them.
  private operand(booleans: boolean): { value: unknown } | undefined {
    const token = this.current;
    switch (token.type) {
      case 'STRING':
        return { value: this.advance().value };
      case 'NUMBER':
        return { value: parseFloat(this.advance().value) };
      case 'LBRACE':
        return { value: this.object() };
      case 'IDENT':
        if (booleans && (token.value === 'true' || token.value === 'false')) {
          this.advance();
          return { value: token.value === 'true' };
        }
        return { value: this.call() };
      default:
        return undefined;
    }
  }
}

// The style value a call stands for, as the helper functions build it.
function describeCall(helper: Helper, argument: unknown, pos: number): unknown {
  const needString = (): string => {
    if (typeof argument !== 'string') throw new ParseError(`${helper}() requires a string path`, pos);
    return argument;
  };
  switch (helper) {
    case 'raw':
      return { $raw: argument };
    case 'ref':
      return { $ref: 'primitive', path: needString() };
    case 'semantic':
      return { $ref: 'semantic', path: needString() };
    case 'surface':
    case 'button':
    case 'control':
      return { $ref: 'compound', path: `${helper}.${needString()}` };
    case 'opacity':
      if (typeof argument !== 'number') throw new ParseError('opacity() requires a number', pos);
      return { $type: 'opacity', value: argument };
    default:
      return TYPED_HELPERS[helper as StyleType](argument);
  }
}

export function parseDSL(text: string): ParseResult {
  const trimmed = text.trim();
  if (trimmed === '') return { success: false, error: 'Empty input', position: 0 };
  try {
    return { success: true, value: new Parser(tokenize(trimmed)).document() };
  } catch (error) {
    if (error instanceof ParseError) return { success: false, error: error.message, position: error.pos };
    return { success: false, error: error instanceof Error ? error.message : String(error), position: 0 };
  }
}

export function isDSLSyntax(text: string): boolean {
  const match = /^([A-Za-z_$][A-Za-z0-9_$]*)\s*\(/.exec(text.trim());
  return match !== null && isHelper(match[1]!);
}
