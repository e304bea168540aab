import { test } from "node:test";
import assert from "node:assert/strict";
import { canUpdatePassword } from "../auth/callback_page";
import { BridgeCallError } from "../bridge/bridge";
import { ENGLISH } from "../i18n/catalogue";
import { renderMessage } from "../i18n/message";
import { errorMessage, isCheckRefusal } from "../workspace/account/error_text";
import { profileErrorMessage } from "../workspace/settings/profile_tab";

test("a refused call shows the core's catalogue text, else the server's own text, else the fallback", () => {
  const fallback = [{ key: "toasts.auth.loginFailed" }];
  const cases: [string, unknown, string][] = [
    ["a form's check", new BridgeCallError("user.register", { message: "Passwords do not match", code: "checkFailed", key: "modals.auth.signUp.passwordMismatch" }), "Passwords do not match"],
    ["a profile code", new BridgeCallError("profile.changeEmail", { message: "invalidEmail", key: "settings.profile.errors.invalidEmail" }), "Invalid email address."],
    ["a server's text", new BridgeCallError("user.login", { message: "Invalid login credentials" }), "Invalid login credentials"],
    ["nothing said", new BridgeCallError("user.login", { message: "" }), "Login failed"],
    ["not a bridge error", "odd", "Login failed"],
  ];
  for (const [name, error, shown] of cases) assert.equal(renderMessage(errorMessage(error, fallback), ENGLISH), shown, name);
  assert.equal(isCheckRefusal(cases[0][1]), true);
  assert.equal(isCheckRefusal(cases[2][1]), false, "a server's refusal is toasted, not shown as the form's check");
});

test("profileUpdateError: a code is shown as its text in the language, a server's text as it came", () => {
  assert.equal(renderMessage(profileErrorMessage("updateFailed", ENGLISH), ENGLISH), "Failed to update profile. Please try again.");
  assert.equal(renderMessage(profileErrorMessage("notAuthenticated", ENGLISH), ENGLISH), "You must be logged in to update your profile.");
  assert.deepEqual(profileErrorMessage("A user with this email address has already been registered", ENGLISH),
    [{ text: "A user with this email address has already been registered" }]);
});

test("the reset form's button: long enough as the core counts, and both entries the same", () => {
  const cases: [string, string, string, boolean][] = [
    ["7 characters", "1234567", "1234567", false],
    ["8 characters", "12345678", "12345678", true],
    ["different", "12345678", "12345679", false],
    ["an emoji counts twice", "123456🎬", "123456🎬", true],
    ["empty", "", "", false],
  ];
  for (const [name, password, confirmation, ready] of cases) assert.equal(canUpdatePassword(password, confirmation, 8), ready, name);
});
