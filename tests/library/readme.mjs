// The JavaScript examples of the project's README and the package's, as
// pasted: each ```js block, with the kind of place it runs in, and its
// checked comments made into code. A statement line whose comment opens with
// a literal, `x;  // 'text'` or `x;  // 42: words`, must give that value; a
// line whose comment says `// writes '…'` promises that text on standard output.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const top = fileURLToPath(new URL('../../', import.meta.url));
const READMES = ['README.md', 'js/README.md'];
const LITERAL = String.raw`'(?:[^'\\]|\\.)*'|\d+`;
const VALUE_LINE = new RegExp(String.raw`^(\s*)(\S.*?);\s*// (${LITERAL})(?:[:,].*)?$`);
const WRITES_LINE = new RegExp(String.raw`// writes (${LITERAL})$`);

// [{ name, kind: 'module' | 'commonjs' | 'browser', code, writes }]: code is
// the block with each checked line made a call of __check(got, want, line).
export function readmeExamples() {
  const examples = [];
  for (const readme of READMES) {
    const text = readFileSync(top + readme, 'utf8');
    for (const [index, [, block]] of [...text.matchAll(/^```js\n([\s\S]*?)^```$/gm)].entries()) {
      const kind = /\bdocument\./.test(block) ? 'browser' : /^import /m.test(block) ? 'module' : 'commonjs';
      let writes = null;
      const code = block.split('\n').map((line) => {
        const written = WRITES_LINE.exec(line);
        if (written) writes = (0, eval)(written[1]);
        const value = VALUE_LINE.exec(line);
        if (!value || written) return line;
        const [, indent, expression, want] = value;
        return `${indent}__check(${expression}, ${want}, ${JSON.stringify(line.trim())});`;
      }).join('\n');
      examples.push({ name: `${readme}, example ${index + 1}`, kind, code, writes });
    }
  }
  return examples;
}

// What each checked line calls: defined ahead of the example's code.
export const CHECK = `function __check(got, want, line) {
  if (got !== want) throw new Error(\`\${line}: gives \${JSON.stringify(got)}, not \${JSON.stringify(want)}\`);
}
`;
