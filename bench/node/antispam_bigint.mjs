// The anti-spam squarings in JavaScript BigInt, as a browser-side client would do them, on the
// challenge bench/antispam_bench wrote: prints "bigint <median ms>" and fails when its solution
// differs from the C++ one.  node antispam_bigint.mjs CHALLENGE_FILE ROUNDS
import { createHash } from "node:crypto";
import { readFileSync } from "node:fs";

const [file, roundsText] = process.argv.slice(2);
const [challengeText, expected] = readFileSync(file, "utf8").trim().split("\n");
const { payload } = JSON.parse(challengeText);
const modulusBytes = Buffer.from(payload.modulus, "base64");
const length = modulusBytes.length;
const toBigInt = (bytes) => BigInt(`0x${bytes.toString("hex") || "0"}`);
const n = toBigInt(modulusBytes);

function solve() {
  const digests = [];
  for (let t = 0, size = 0; size < length; t++, size += 32) digests.push(createHash("sha256").update(`${payload.nonce}:${t}`).digest());
  let x = toBigInt(Buffer.concat(digests).subarray(0, length)) % n;
  x = (x * x) % n;
  for (let i = 0; i < payload.squarings; i++) x = (x * x) % n;
  return Buffer.from(x.toString(16).padStart(length * 2, "0"), "hex").toString("base64");
}

const times = [];
for (let r = 0; r < Number(roundsText); r++) {
  const start = performance.now();
  const solution = solve();
  times.push(performance.now() - start);
  if (solution !== expected) {
    console.error(`antispam_bigint: BigInt's solution ${solution} differs from the C++ one ${expected}`);
    process.exit(1);
  }
}
times.sort((a, b) => a - b);
console.log(`bigint ${times[Math.floor(times.length / 2)]}`);
