// Prints the glTF validator's errors and warnings on a GLB file as a JSON array (empty when
// the file is clean), for desktop tests that check a file the application wrote.
//   node --import <tsx loader> app/tests/support/glb-problems.ts FILE
import { readFileSync } from 'node:fs';
import { glbProblems } from '../../../web/tesk/yarn-export/testing/export-validators.ts';

const file = process.argv[2];
if (!file) throw new Error('glb-problems takes the GLB file to check');
console.log(JSON.stringify(await glbProblems(new Uint8Array(readFileSync(file)))));
