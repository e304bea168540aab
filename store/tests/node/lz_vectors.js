// Prints LZ-String UTF-16 vectors made by the reference package, one per line:
// name <TAB> input code units (hex, 4 digits each) <TAB> compressToUTF16 output (hex).
'use strict';
const LZString = require('lz-string');

function hex(s) {
  let out = '';
  for (let i = 0; i < s.length; i++) out += s.charCodeAt(i).toString(16).padStart(4, '0');
  return out;
}

let seed = 12345;
function random() {
  seed = (seed * 1103515245 + 12345) >>> 0;
  return seed / 4294967296;
}
function pick(list) {
  return list[Math.floor(random() * list.length)];
}

function screenplayJson(targetBytes) {
  const words = ['the', 'door', 'opens', 'JOHN', 'walks', 'in', 'kitchen', 'rain', 'quietly',
                 'МАША', 'смотрит', 'в', 'окно', 'café', 'naïve', '東京', '夜', '🎬', 'light'];
  const types = ['heading', 'action', 'character', 'dialogue', 'parenthetical', 'transition'];
  const children = [];
  let size = 0;
  while (size < targetBytes) {
    const n = 3 + Math.floor(random() * 12);
    const text = Array.from({length: n}, () => pick(words)).join(' ');
    const block = {children: [{detail: 0, format: 0, mode: 'normal', style: '', text,
                               type: 'text', version: 1}],
                   direction: 'ltr', format: '', indent: 0, type: 'script-paragraph',
                   version: 1, scriptType: pick(types)};
    children.push(block);
    size += Buffer.byteLength(JSON.stringify(block));
  }
  return JSON.stringify({root: {children, direction: 'ltr', format: '', indent: 0,
                                type: 'root', version: 1}});
}

function randomUnits(n) {
  let s = '';
  for (let i = 0; i < n; i++) s += String.fromCharCode(Math.floor(random() * 65536));
  return s;
}

const cases = [
  ['empty', ''],
  ['single', 'a'],
  ['ascii', 'INT. KITCHEN - DAY\nJohn opens the door. The door opens. John opens it again.'],
  ['repetitive', 'ab'.repeat(5000)],
  ['cyrillic', 'ИНТ. КУХНЯ - ДЕНЬ. Маша открывает дверь и смотрит в окно. '.repeat(40)],
  ['cjk', '東京の夜。雨が降っている。彼は窓の外を見る。'.repeat(30)],
  ['emoji', '🎬 Scene one 🎭 — café 😀😀😀 naïve 👩‍👩‍👧 🏳️‍🌈'.repeat(20)],
  ['latin1', 'ÀÉÎÕÜ àéîõü ß ÿ × ÷ '.repeat(50)],
  ['proto_key', '__proto__ constructor toString hasOwnProperty '.repeat(60) + '__proto__'.repeat(40)],
  ['random_units', randomUnits(3000)],
  ['document_1mb', screenplayJson(1024 * 1024)],
];

const lines = [];
for (const [name, input] of cases) lines.push(name + '\t' + hex(input) + '\t' + hex(LZString.compressToUTF16(input)));
process.stdout.write(lines.join('\n') + '\n');
