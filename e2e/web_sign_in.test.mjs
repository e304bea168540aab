// The account on screen, end to end against penlore-web and penlore-devserver: a writer
// registers from the sign-in dialog, changes the display name in the Profile tab and sees it in
// the account menu, follows the confirmation link the devserver hands out to the callback page and
// lands signed in, then resets the password through the recovery form and signs in with it. The
// dialog, the Profile tab's dialogs and the callback page are audited with axe in both themes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { auditPage } from "./lib/axe.mjs";
import { openWorkspace } from "./lib/workspace.mjs";
import { until } from "./lib/waiting.mjs";
import { webSuite } from "./lib/web_suite.mjs";

const web = webSuite({ devserver: true });
const EMAIL = "ann@example.com";

const store = (page, field) => page.evaluate((f) => window.__penlore.stores.get("UserStore", f), field);
const signedIn = (page) => page.waitForFunction(() => window.__penlore?.stores.get("UserStore", "isAuthenticated") === true, null, { timeout: 20000 });

/** The serious and critical axe findings in the light and the dark appearance (theme "system"). */
async function auditBothThemes(page, where) {
  const findings = [];
  for (const scheme of ["light", "dark"]) {
    await page.emulateMedia({ colorScheme: scheme });
    await page.waitForFunction((dark) => document.documentElement.classList.contains("dark") === dark, scheme === "dark");
    await page.evaluate(() => Promise.all(document.getAnimations().map((a) => a.finished.catch(() => undefined))));
    for (const found of await auditPage(page)) findings.push(`${where} (${scheme}): ${found}`);
  }
  await page.emulateMedia({ colorScheme: "light" });
  assert.deepEqual(findings, []);
}

/** The links the devserver would have mailed to `to`, of `type`, newest last. */
async function mailedLinks(to, type) {
  const messages = await (await fetch(`${web.backend.url}/mail/messages`)).json();
  return messages.filter((m) => m.to === to && m.type === type).map((m) => m.link);
}

const toast = (page, text) => page.locator(".pl-toast").filter({ hasText: text });

/** Waits until `locator` holds the keyboard focus. */
async function focusIn(locator) {
  await until("the focus is back", () => locator.evaluate((element) => element === document.activeElement));
}

async function openAccountMenu(page, name) {
  await page.getByRole("button", { name, exact: true }).click();
}

test("register from the dialog, rename in the Profile tab, confirm by link, reset the password", { skip: web.skip }, async () => {
  const { server } = await web.startOnNewHome(web.backend);
  const { page, errors } = await openWorkspace(web.browser, server.url);
  const origin = new URL(server.url).origin;

  // --- Register from the dialog
  await openAccountMenu(page, "Guest");
  await page.getByRole("menuitem", { name: "Sign In / Create Account" }).click();
  const dialog = page.getByRole("dialog", { name: "Sign In" });
  await dialog.waitFor();
  await dialog.getByText("Sign in to sync your data across devices.").waitFor();
  assert.equal(await dialog.getByLabel("Email").getAttribute("autocomplete"), "email");
  assert.equal(await dialog.getByLabel("Password").getAttribute("autocomplete"), "current-password");
  await auditBothThemes(page, "sign-in dialog");

  await dialog.getByRole("tab", { name: "Register" }).click();
  const register = page.getByRole("dialog", { name: "Create Account" });
  await register.getByText("Create an account to save and sync your work.").waitFor();
  assert.equal(await register.getByLabel("Password", { exact: true }).getAttribute("autocomplete"), "new-password");
  assert.equal(await register.getByLabel("Confirm Password").getAttribute("autocomplete"), "new-password");
  await register.getByLabel("Name (optional)").fill("Ann");
  await register.getByLabel("Email").fill(EMAIL);
  for (const [password, confirmation, message] of [
    ["secret-6", "secret-7", "Passwords do not match"],
    ["12345", "12345", "Password must be at least 6 characters"],
  ]) {
    await register.getByLabel("Password", { exact: true }).fill(password);
    await register.getByLabel("Confirm Password").fill(confirmation);
    await register.getByRole("button", { name: "Create Account" }).click();
    await register.getByRole("alert").filter({ hasText: message }).waitFor();
  }
  assert.equal(await store(page, "isAuthenticated"), false, "a refused form sends nothing");
  await auditBothThemes(page, "register tab with its message");
  await register.getByLabel("Password", { exact: true }).fill("secret-6");
  await register.getByLabel("Confirm Password").fill("secret-6");
  await register.getByRole("button", { name: "Create Account" }).click();
  await toast(page, "Account created, Ann!").waitFor();
  await register.waitFor({ state: "detached" });
  await signedIn(page);
  assert.equal(await store(page, "showAuthDialog"), false);

  // --- The display name, from the Profile tab
  await openAccountMenu(page, "Ann");
  await page.getByRole("menuitem", { name: "Profile" }).click();
  await page.getByRole("heading", { name: "Profile Information" }).waitFor();
  await page.getByText(EMAIL, { exact: true }).waitFor();
  await auditBothThemes(page, "Profile tab");
  await page.getByRole("button", { name: "Change Name" }).click();
  const rename = page.getByRole("dialog", { name: "Change Name" });
  assert.equal(await rename.getByLabel("Name", { exact: true }).inputValue(), "Ann", "the field starts from the current name");
  await auditBothThemes(page, "Change Name dialog");
  await rename.getByLabel("Name", { exact: true }).fill("   ");
  await rename.getByRole("button", { name: "Save" }).click();
  await toast(page, "Failed to update profile. Please try again.").waitFor();
  await rename.getByLabel("Name", { exact: true }).fill("Ann Writer");
  await rename.getByRole("button", { name: "Save" }).click();
  await toast(page, "Name updated successfully").waitFor();
  await rename.waitFor({ state: "detached" });
  await page.getByRole("button", { name: "Ann Writer", exact: true }).waitFor();

  // The password dialog's checks come back without the backend being asked.
  await page.getByRole("button", { name: "Change Password" }).click();
  const passwords = page.getByRole("dialog", { name: "Change Password" });
  await passwords.getByLabel("New Password", { exact: true }).fill("abcdefgh");
  await passwords.getByLabel("Confirm Password", { exact: true }).fill("abcdefgi");
  await passwords.getByRole("button", { name: "Save" }).click();
  await toast(page, "New passwords do not match.").waitFor();
  await passwords.getByLabel("Confirm Password", { exact: true }).fill("abcdefgh".slice(0, 7));
  await passwords.getByLabel("New Password", { exact: true }).fill("abcdefg");
  await passwords.getByRole("button", { name: "Save" }).click();
  await toast(page, "Password must be at least 8 characters.").waitFor();
  // The server's own refusal comes back as it is; the form gives the focus back where it was, so
  // Escape still closes the dialog.
  await passwords.getByLabel("New Password", { exact: true }).fill("secret-6");
  await passwords.getByLabel("Confirm Password", { exact: true }).fill("secret-6");
  await passwords.getByRole("button", { name: "Save" }).click();
  await toast(page, "New password should be different from the old password.").waitFor();
  await focusIn(passwords.getByRole("button", { name: "Save" }));
  await page.keyboard.press("Escape");
  await passwords.waitFor({ state: "detached" });

  // --- Signed out, the confirmation link signs in again on the callback page.
  await openAccountMenu(page, "Ann Writer");
  await page.getByRole("menuitem", { name: "Log out" }).click();
  await toast(page, "Ann Writer logged out").waitFor();
  await page.getByRole("button", { name: "Guest", exact: true }).waitFor();
  await page.getByRole("tab", { name: "Profile" }).click().catch(() => undefined);
  await page.getByText("Sign in to manage your profile").waitFor();
  assert.equal(await page.getByRole("button", { name: "Change Name" }).count(), 0, "the anonymous user sees only the notice");
  await auditBothThemes(page, "Profile tab, anonymous");

  const [confirmation] = await mailedLinks(EMAIL, "signup");
  assert.ok(confirmation, "the devserver handed out a confirmation link");
  // Followed from another site, as from a web mail client: the browser sends no strict cookie
  // with that navigation, so the page itself must open without the token.
  const mailClient = new URL(web.backend.url);
  mailClient.hostname = "localhost";
  await page.goto(`${mailClient.origin}/mail/messages`);
  await page.evaluate((link) => { window.location.href = link; }, confirmation);
  await page.getByRole("heading", { name: "Email Confirmed!" }).waitFor();
  assert.equal(new URL(page.url()).pathname, "/auth/callback");
  await toast(page, "Email confirmed successfully! Welcome!").waitFor();
  await page.waitForURL(`${origin}/`, { timeout: 10000 });
  await signedIn(page);
  await page.getByRole("button", { name: "Ann Writer", exact: true }).waitFor();

  // --- A recovery link: the new-password form, then signed in with the new password.
  const asked = await fetch(`${web.backend.url}/auth/v1/recover?redirect_to=${encodeURIComponent(`${origin}/auth/callback`)}`, {
    method: "POST", headers: { apikey: web.backend.key, "Content-Type": "application/json" }, body: JSON.stringify({ email: EMAIL }),
  });
  assert.equal(asked.status, 200);
  const [recovery] = await mailedLinks(EMAIL, "recovery");
  await page.goto(recovery);
  await page.getByRole("heading", { name: "Set a new password" }).waitFor();
  await toast(page, "Enter your new password to finish resetting it.").waitFor();
  const update = page.getByRole("button", { name: "Update password" });
  const fresh = page.getByLabel("New password", { exact: true });
  const again = page.getByLabel("Confirm password", { exact: true });
  assert.equal(await page.locator('form input[autocomplete="username"]').inputValue(), EMAIL, "the form names its account for the password manager");
  assert.equal(await fresh.getAttribute("placeholder"), "At least 8 characters");
  assert.equal(await again.getAttribute("placeholder"), "Re-enter new password");
  await fresh.fill("1234567");
  await again.fill("1234567");
  assert.equal(await update.isDisabled(), true, "7 characters are too few");
  await fresh.fill("reset-pass-8");
  await again.fill("reset-pass-9");
  assert.equal(await update.isDisabled(), true, "the two differ");
  await page.getByRole("button", { name: "Show password" }).click();
  assert.deepEqual([await fresh.getAttribute("type"), await again.getAttribute("type")], ["text", "text"]);
  await page.getByRole("button", { name: "Hide password" }).waitFor();
  await auditBothThemes(page, "recovery form");
  await fresh.fill("secret-6");
  await again.fill("secret-6");
  await again.press("Enter");
  await toast(page, "New password should be different from the old password.").waitFor();
  await focusIn(again);
  await fresh.fill("reset-pass-8");
  await again.fill("reset-pass-8");
  await update.click();
  await toast(page, "Password updated successfully!").waitFor();
  await page.waitForURL(`${origin}/`, { timeout: 10000 });
  await signedIn(page);

  await openAccountMenu(page, "Ann Writer");
  await page.getByRole("menuitem", { name: "Log out" }).click();
  await page.getByRole("button", { name: "Guest", exact: true }).waitFor();
  await openAccountMenu(page, "Guest");
  await page.getByRole("menuitem", { name: "Sign In / Create Account" }).click();
  const signIn = page.getByRole("dialog", { name: "Sign In" });
  await signIn.getByLabel("Email").fill(EMAIL);
  await signIn.getByLabel("Password").fill("secret-6");
  await signIn.getByLabel("Password").press("Enter");
  await signIn.getByRole("alert").filter({ hasText: "Invalid login credentials" }).waitFor();
  await toast(page, "Invalid login credentials").waitFor();
  await focusIn(signIn.getByLabel("Password"));
  await signIn.getByLabel("Password").fill("reset-pass-8");
  await signIn.getByRole("button", { name: "Sign In" }).click();
  await toast(page, "Welcome, Ann Writer!").waitFor();
  await signedIn(page);

  // --- The e-mail address, shown at once after the change.
  await openAccountMenu(page, "Ann Writer");
  await page.getByRole("menuitem", { name: "Profile" }).click();
  await page.getByRole("button", { name: "Change Email" }).click();
  const address = page.getByRole("dialog", { name: "Change Email" });
  await auditBothThemes(page, "Change Email dialog");
  await address.getByLabel("New Email", { exact: true }).fill("ann@example");
  await address.getByRole("button", { name: "Save" }).click();
  await toast(page, "Invalid email address.").waitFor();
  await address.getByLabel("New Email", { exact: true }).fill("ann@new.example");
  await address.getByRole("button", { name: "Save" }).click();
  await toast(page, "Email updated successfully").waitFor();
  await address.waitFor({ state: "detached" });
  await page.getByText("ann@new.example", { exact: true }).waitFor();
  assert.deepEqual(errors, []);
});

test("a link that brings no session fails after five seconds; with a session it counts as confirmed and stays on this origin", { skip: web.skip }, async () => {
  const { server } = await web.startOnNewHome(web.backend);
  const context = await web.browser.newContext({ viewport: { width: 1400, height: 900 } });
  web.defer(() => context.close());
  const { page } = await openWorkspace(context, server.url);
  const origin = new URL(server.url).origin;
  const broken = `${origin}/auth/callback?redirect_to=//evil.example/#error=access_denied&error_description=Email+link+is+invalid+or+has+expired`;
  await page.goto(broken);
  await page.getByRole("heading", { name: "Confirming your email..." }).waitFor();
  await page.getByRole("heading", { name: "Confirmation Failed" }).waitFor({ timeout: 10000 });
  await page.getByText("Email link is invalid or has expired", { exact: true }).waitFor();
  await toast(page, "Failed to confirm: Email link is invalid or has expired").waitFor();
  await page.getByRole("button", { name: "Try Again" }).waitFor();
  await auditBothThemes(page, "callback error");
  await page.getByRole("button", { name: "Go to Home" }).click();
  await page.waitForURL(`${origin}/`);

  await page.waitForFunction(() => window.__penlore?.api);
  await page.evaluate(() => window.__penlore.api.userRegister("bo@example.com", "secret-6", "Bo"));
  await signedIn(page);
  // Opened in another tab, as from a mail client, while the workspace's tab edits: the link's
  // page takes editing over to finish there.
  const other = await context.newPage();
  await other.goto(broken);
  await other.getByRole("heading", { name: "Email Confirmed!" }).waitFor();
  await toast(other, "You're already confirmed. Welcome back!").waitFor();
  await other.waitForURL(`${origin}/`, { timeout: 10000 });
  await until("still signed in", async () => (await store(other, "isAuthenticated").catch(() => false)) === true);
});

test("without a backend the link's page fails at once: Supabase is not configured", { skip: web.skip }, async () => {
  const { server } = await web.startOnNewHome();
  const context = await web.browser.newContext({ viewport: { width: 1000, height: 800 } });
  web.defer(() => context.close());
  // What the pages' content security policy blocked (the browser says so on the console).
  const blocked = [];
  context.on("console", (message) => { if (/Content Security Policy/.test(message.text())) blocked.push(`${message.page()?.url()}: ${message.text()}`); });
  const { page } = await openWorkspace(context, server.url);
  await page.getByRole("button", { name: "Guest", exact: true }).click();
  await page.keyboard.press("Escape");
  await page.goto(`${new URL(server.url).origin}/auth/callback#access_token=a&refresh_token=r`);
  await page.getByRole("heading", { name: "Confirmation Failed" }).waitFor({ timeout: 3000 });
  await page.getByText("Supabase is not configured.", { exact: true }).waitFor();
  await toast(page, "Failed to confirm: Supabase is not configured.").waitFor();
  assert.deepEqual(blocked, [], "the workspace and the link's page run within their policy");
});
