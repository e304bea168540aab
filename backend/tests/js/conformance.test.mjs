// The hosted service's official JavaScript client against penlore-devserver: if this client
// can sign up, sign in, manage the account, call the sync procedures and update profiles, the
// devserver speaks the real dialect. Run through run_with_devserver.sh, which provides
// PENLORE_BACKEND_URL and PENLORE_BACKEND_KEY for a fresh database.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { createClient } from '@supabase/supabase-js';

const url = process.env.PENLORE_BACKEND_URL;
const key = process.env.PENLORE_BACKEND_KEY;
assert.ok(url && key, 'PENLORE_BACKEND_URL and PENLORE_BACKEND_KEY must be set');

const newClient = () =>
  createClient(url, key, { auth: { persistSession: false, autoRefreshToken: false } });
const uniqueEmail = (name) => `${name}-${randomUUID().slice(0, 8)}@example.com`;

async function signedUpClient(name) {
  const client = newClient();
  const email = uniqueEmail(name);
  const { data, error } = await client.auth.signUp({ email, password: 'secret-1', options: { data: { name } } });
  assert.equal(error, null);
  return { client, email, user: data.user };
}

const project = (id, fields = {}) => ({
  id, name: 'Project', is_private: true, script_ids: [], user_id: 'u', local_modified_at: 1000, ...fields,
});

test('account life cycle: sign-up, user, metadata, password, sign-out, sign-in, refresh', async () => {
  const client = newClient();
  const email = uniqueEmail('ann');
  const signUp = await client.auth.signUp({
    email, password: 'first-pass',
    options: { data: { name: 'Ann' }, emailRedirectTo: 'http://localhost:1420/auth/callback' },
  });
  assert.equal(signUp.error, null);
  assert.ok(signUp.data.session, 'sign-up returns a session');
  assert.equal(signUp.data.user.email, email);
  assert.equal(signUp.data.user.user_metadata.name, 'Ann');

  const { data: got, error: getError } = await client.auth.getUser();
  assert.equal(getError, null);
  assert.equal(got.user.id, signUp.data.user.id);

  const renamed = await client.auth.updateUser({ data: { name: 'Annie', avatar_url: 'https://a/p.png' } });
  assert.equal(renamed.error, null);
  assert.equal(renamed.data.user.user_metadata.name, 'Annie');
  assert.equal(renamed.data.user.user_metadata.avatar_url, 'https://a/p.png');

  const weak = await client.auth.updateUser({ password: '12345' });
  assert.ok(weak.error, 'a 5-character password is refused');
  assert.equal(weak.error.code, 'weak_password');

  const changed = await client.auth.updateUser({ password: 'second-pass' });
  assert.equal(changed.error, null);

  const refreshed = await client.auth.refreshSession();
  assert.equal(refreshed.error, null);
  assert.notEqual(refreshed.data.session.refresh_token, signUp.data.session.refresh_token);

  const out = await client.auth.signOut();
  assert.equal(out.error, null);
  const afterOut = await newClient().auth.setSession({
    access_token: refreshed.data.session.access_token,
    refresh_token: refreshed.data.session.refresh_token,
  });
  assert.ok(afterOut.error, 'the signed-out session cannot be resumed');

  const fresh = newClient();
  const oldPassword = await fresh.auth.signInWithPassword({ email, password: 'first-pass' });
  assert.equal(oldPassword.error?.message, 'Invalid login credentials');
  const signIn = await fresh.auth.signInWithPassword({ email, password: 'second-pass' });
  assert.equal(signIn.error, null);
  assert.equal(signIn.data.user.user_metadata.name, 'Annie');

  const again = await newClient().auth.signUp({ email, password: 'whatever-1' });
  assert.equal(again.error?.message, 'User already registered');
});

test('e-mail change takes effect and a taken address is refused', async () => {
  const first = await signedUpClient('carl');
  const second = await signedUpClient('dora');
  const newEmail = uniqueEmail('carl-new');
  const moved = await first.client.auth.updateUser({ email: newEmail });
  assert.equal(moved.error, null);
  assert.equal(moved.data.user.email, newEmail);
  const taken = await second.client.auth.updateUser({ email: newEmail });
  assert.ok(taken.error);
  assert.equal(taken.error.code, 'email_exists');
});

test('sync procedures: upsert, conflict, fk_error, pull, delete; another account sees nothing', async () => {
  const { client, user } = await signedUpClient('eve');
  const other = await signedUpClient('mallory');

  const pushed = await client.rpc('bulk_upsert_with_conflict_resolution', {
    p_table_name: 'projects', p_data: [project('project-a', { script_ids: ['script-a'] })],
  });
  assert.equal(pushed.error, null);
  assert.deepEqual(pushed.data.summary, { updated: 1, conflicts: 0, errors: 0 });

  const scripts = await client.rpc('bulk_upsert_with_conflict_resolution', {
    p_table_name: 'scripts',
    p_data: [
      { id: 'script-a', title: 'A', project_id: 'project-a', content: 'ᯡࠫ䅬Ԁ', is_compressed: true,
        original_size: 120, compressed_size: 14, local_modified_at: 2000 },
      { id: 'script-orphan', title: 'B', project_id: 'project-missing', local_modified_at: 2000 },
    ],
  });
  assert.equal(scripts.error, null);
  assert.deepEqual(scripts.data.results.map((r) => r.status), ['updated', 'fk_error']);

  const stale = await client.rpc('bulk_upsert_with_conflict_resolution', {
    p_table_name: 'projects', p_data: [project('project-a', { name: 'Stale', local_modified_at: 999 })],
  });
  assert.equal(stale.data.results[0].status, 'conflict');
  assert.equal(stale.data.results[0].server_modified_at, 1000);

  const pulled = await client.rpc('get_changes_since', {
    p_user_id: user.id, p_since_timestamp: '1970-01-01T00:00:00Z',
  });
  assert.equal(pulled.error, null);
  assert.ok(!Number.isNaN(Date.parse(pulled.data.server_time)));
  assert.equal(pulled.data.projects.length, 1);
  assert.equal(pulled.data.projects[0].name, 'Project');
  assert.equal(pulled.data.scripts[0].content, 'ᯡࠫ䅬Ԁ');
  assert.equal(pulled.data.scripts[0].is_compressed, true);
  assert.ok(!('owner_id' in pulled.data.projects[0]), 'the owner column is never returned');

  const spied = await other.client.rpc('get_changes_since', {
    p_user_id: user.id, p_since_timestamp: '1970-01-01T00:00:00Z',
  });
  assert.equal(spied.error, null);
  assert.equal(spied.data.projects.length, 0, 'another account cannot read the rows');
  const deletedByOther = await other.client.rpc('bulk_delete', { p_table_name: 'projects', p_ids: ['project-a'] });
  assert.deepEqual(deletedByOther.data, { deleted: 0, requested: 1 });

  const later = await client.rpc('get_changes_since', {
    p_user_id: user.id, p_since_timestamp: pulled.data.server_time,
  });
  assert.equal(later.data.projects.length, 0, 'nothing changed since the last pull');

  const deleted = await client.rpc('bulk_delete', { p_table_name: 'scripts', p_ids: ['script-a', 'script-none'] });
  assert.deepEqual(deleted.data, { deleted: 1, requested: 2 });

  const unknownTable = await client.rpc('bulk_delete', { p_table_name: 'auth.users', p_ids: [] });
  assert.ok(unknownTable.error);
  assert.match(unknownTable.error.message, /Unknown table/);

  const unknownProcedure = await client.rpc('no_such_procedure', {});
  assert.equal(unknownProcedure.error?.code, 'PGRST202');

  const anonymous = await newClient().rpc('get_changes_since', {
    p_user_id: user.id, p_since_timestamp: '1970-01-01T00:00:00Z',
  });
  assert.ok(anonymous.error, 'a caller without a session gets nothing');
});

test('profiles: one row per account, the owner updates it, nobody else can', async () => {
  const { client, user } = await signedUpClient('finn');
  const other = await signedUpClient('gus');

  const initial = await client.from('profiles').select('*').eq('id', user.id).single();
  assert.equal(initial.error, null);
  assert.equal(initial.data.name, 'finn');

  const updatedAt = new Date().toISOString();
  const update = await client.from('profiles')
    .update({ name: 'Finn Again', avatar_url: 'https://a/f.png', updated_at: updatedAt })
    .eq('id', user.id);
  assert.equal(update.error, null);

  const foreign = await other.client.from('profiles').update({ name: 'Hacked' }).eq('id', user.id).select();
  assert.equal(foreign.error, null);
  assert.deepEqual(foreign.data, [], 'another account changes no row');

  const after = await client.from('profiles').select('name, avatar_url').eq('id', user.id).single();
  assert.deepEqual(after.data, { name: 'Finn Again', avatar_url: 'https://a/f.png' });
});

test('the client raises its auth events from our answers', async () => {
  const email = uniqueEmail('ivy');
  await newClient().auth.signUp({ email, password: 'secret-1' });
  const client = newClient();
  const events = [];
  const { data: subscription } = client.auth.onAuthStateChange((event, session) => {
    events.push(`${event}:${session ? 'session' : 'none'}`);
  });
  assert.equal((await client.auth.signInWithPassword({ email, password: 'secret-1' })).error, null);
  assert.equal((await client.auth.refreshSession()).error, null);
  assert.equal((await client.auth.updateUser({ data: { name: 'Ivy' } })).error, null);
  assert.equal((await client.auth.signOut()).error, null);
  // Events are delivered after the calls settle.
  await new Promise((resolve) => setImmediate(resolve));
  subscription.subscription.unsubscribe();
  for (const expected of ['SIGNED_IN:session', 'TOKEN_REFRESHED:session', 'USER_UPDATED:session', 'SIGNED_OUT:none'])
    assert.ok(events.includes(expected), `${expected} in ${events.join(', ')}`);
});
