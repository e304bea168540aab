// Measures bulk_upsert_with_conflict_resolution (50-row batches, inserts and updates) and
// get_changes_since (1000 rows) through penlore-devserver, and the same calls inside PostgreSQL.
import { execFileSync } from 'node:child_process';

const url = process.env.PENLORE_BACKEND_URL;
const key = process.env.PENLORE_BACKEND_KEY;
const pghost = process.env.PENLORE_DEVSERVER_PGHOST;
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };

async function call(path, body, token) {
  const response = await fetch(url + path, {
    method: 'POST',
    headers: { apikey: key, authorization: `Bearer ${token ?? key}`, 'content-type': 'application/json' },
    body: JSON.stringify(body),
  });
  const text = await response.text();
  if (!response.ok) throw new Error(`${path}: ${response.status} ${text}`);
  return JSON.parse(text);
}

const session = await call('/auth/v1/signup', { email: `bench-${Date.now()}@example.com`, password: 'bench-pass' });
const token = session.access_token;
const uid = session.user.id;
const rpc = (name, args) => call(`/rest/v1/rpc/${name}`, args, token);

await rpc('bulk_upsert_with_conflict_resolution', { p_table_name: 'projects', p_data: [{ id: 'project-b', name: 'B', is_private: true, user_id: uid, local_modified_at: 1 }] });
await rpc('bulk_upsert_with_conflict_resolution', { p_table_name: 'scripts', p_data: [{ id: 'script-b', title: 'B', project_id: 'project-b', local_modified_at: 1 }] });

const excerpt = 'INT. KITCHEN - NIGHT. '.repeat(20);
const batch = (round, time) => Array.from({ length: 50 }, (_, i) => ({
  id: `scene-${round}-${i}`, number: i + 1, title: `INT. ROOM ${i} - DAY`, excerpt, character_ids: ['char-a', 'char-b'],
  color: 'blue', document_order: i, script_id: 'script-b', local_modified_at: time,
}));

async function timeHttp(rounds, makeArgs) {
  const times = [];
  for (let r = 0; r < rounds; r++) {
    const args = makeArgs(r);
    const start = performance.now();
    await rpc(args.name, args.args);
    times.push(performance.now() - start);
  }
  return median(times);
}

function timeSql(rounds, sqlForRound) {
  // One psql session; each call timed with clock_timestamp() inside the database.
  const statements = Array.from({ length: rounds }, (_, r) => `
    begin;
    select set_config('role', 'authenticated', true),
           set_config('request.jwt.claims', '{"sub":"${uid}","role":"authenticated"}', true);
    select extract(epoch from clock_timestamp()) * 1000 as t0 \\gset
    select ${sqlForRound(r)} is not null as done \\gset
    select round((extract(epoch from clock_timestamp()) * 1000 - :t0)::numeric, 3);
    commit;`).join('\n');
  const out = execFileSync('psql', ['-X', '-q', '-At', '-h', pghost, '-U', 'postgres', '-d', 'postgres'],
                           { input: statements, encoding: 'utf8', maxBuffer: 1 << 26 });
  return median(out.trim().split('\n').filter((l) => /^[0-9.]+$/.test(l)).map(Number));
}

// BENCH_SMOKE=1: two rounds of each, to show the bench still runs.
const rounds = process.env.BENCH_SMOKE === '1' ? 2 : 20;
const quote = (v) => `'${JSON.stringify(v).replace(/'/g, "''")}'::json`;
const results = [];

const insertHttp = await timeHttp(rounds, (r) => ({ name: 'bulk_upsert_with_conflict_resolution', args: { p_table_name: 'scenes', p_data: batch(r, 1000) } }));
const insertSql = timeSql(rounds, (r) => `public.bulk_upsert_with_conflict_resolution('scenes', ${quote(batch(r + 100, 1000))})`);
results.push(['upsert 50 new rows', insertHttp, insertSql]);

const updateHttp = await timeHttp(rounds, (r) => ({ name: 'bulk_upsert_with_conflict_resolution', args: { p_table_name: 'scenes', p_data: batch(r, 2000) } }));
const updateSql = timeSql(rounds, (r) => `public.bulk_upsert_with_conflict_resolution('scenes', ${quote(batch(r + 100, 2000))})`);
results.push(['upsert 50 existing rows', updateHttp, updateSql]);

const pullArgs = { p_user_id: uid, p_since_timestamp: '1970-01-01T00:00:00Z' };
const pullHttp = await timeHttp(Math.min(rounds, 10), () => ({ name: 'get_changes_since', args: pullArgs }));
const pullSql = timeSql(Math.min(rounds, 10), () => `public.get_changes_since('${uid}', '1970-01-01T00:00:00Z')`);
const rows = (await rpc('get_changes_since', pullArgs)).scenes.length;
results.push([`pull ${rows} rows`, pullHttp, pullSql]);

console.log('case                          devserver HTTP ms   in-database ms   ratio');
for (const [name, http, sql] of results)
  console.log(`${name.padEnd(30)}${http.toFixed(2).padStart(10)}${sql.toFixed(2).padStart(17)}${(http / sql).toFixed(2).padStart(10)}`);
