// The feedback dialog in web mode against penlore-devserver's form endpoint and anti-spam
// service: the checks on Send, a message sent with a solved challenge (the endpoint receives
// the record, keys in order, with a token the service accepted), a rating, a trap-field post
// dropped before anything leaves, the alert when the services are gone, a fresh form after
// closing, axe clean in both themes; and the
// notice of a penlore-web without feedback settings.
import { test } from "node:test";
import assert from "node:assert/strict";
import { auditPage } from "./lib/axe.mjs";
import { until } from "./lib/waiting.mjs";
import { chooseTheme, openWorkspace } from "./lib/workspace.mjs";
import { webSuite } from "./lib/web_suite.mjs";

const web = webSuite({ devserver: true });

const RECORD_KEYS = ["_gotcha", "feedbackType", "message", "email", "appVersion", "source", "os", "userAgent", "locale", "submittedAt"];

/** What the devserver's form endpoint received: { submissions: [{ body, antiSpam }], dropped }. */
async function received() {
  const response = await fetch(`${web.backend.feedback.PENLORE_FEEDBACK_URL}/submissions`);
  assert.equal(response.status, 200);
  return response.json();
}

async function openDialog(page) {
  await page.getByRole("button", { name: "Feedback", exact: true }).click();
  const dialog = page.getByRole("dialog", { name: "Feedback" });
  await dialog.waitFor();
  await dialog.getByRole("button", { name: "Send feedback" }).waitFor();
  return dialog;
}

test("send feedback with a solved anti-spam challenge", { skip: web.skip }, async () => {
  await web.start(web.backend);
  const { page, errors } = await openWorkspace(web.browser, web.server.url, { colorScheme: "light" });
  let dialog = await openDialog(page);
  await dialog.getByText("Help us improve Penlore — share a suggestion, report a bug, or rate the app.").waitFor();
  const types = dialog.getByRole("radiogroup", { name: "Feedback type" });
  assert.equal(await types.getByRole("radio", { name: "Suggestion" }).isChecked(), true, "a suggestion by default");
  const message = dialog.getByRole("textbox", { name: "Message" });
  assert.equal(await message.getAttribute("placeholder"), "What could we do better?");

  // Nine characters after trimming, an address without a dot: both refused, nothing sent.
  await message.fill("  too short");
  await dialog.getByRole("textbox", { name: "Email (optional)" }).fill("me@example");
  await dialog.getByRole("button", { name: "Send feedback" }).click();
  await dialog.getByText("Please enter at least 10 characters").waitFor();
  await dialog.getByText("Please enter a valid email address").waitFor();
  assert.deepEqual(await auditPage(page), [], "light theme, the form with its errors");
  // Closing after an error starts the next opening empty.
  await page.keyboard.press("Escape");
  await dialog.waitFor({ state: "detached" });
  dialog = await openDialog(page);
  assert.equal(await dialog.getByRole("textbox", { name: "Message" }).inputValue(), "");
  assert.equal(await dialog.getByText("Please enter at least 10 characters").count(), 0);

  await dialog.getByRole("radio", { name: "Bug report" }).click();
  await until("the bug placeholder", async () =>
    (await dialog.getByRole("textbox", { name: "Message" }).getAttribute("placeholder")) === "What happened? What did you expect to happen?");
  await dialog.getByRole("textbox", { name: "Message" }).fill("  The page view froze when I typed.  ");
  await dialog.getByRole("textbox", { name: "Email (optional)" }).fill(" writer@example.com ");
  await dialog.getByRole("textbox", { name: "Email (optional)" }).press("Enter");
  await dialog.getByText("Thank you!").waitFor({ timeout: 30000 });
  await dialog.getByText("Your feedback has been sent.").waitFor();
  await until("the focus on Send another", () =>
    dialog.getByRole("button", { name: "Send another" }).evaluate((b) => document.activeElement === b));

  const first = await received();
  assert.equal(first.submissions.length, 1);
  assert.equal(first.submissions[0].antiSpam, "accepted", "the token solved a challenge the service issued");
  const record = JSON.parse(first.submissions[0].body);
  assert.deepEqual(Object.keys(record), [...RECORD_KEYS, "_botpoison"]);
  assert.equal(record._gotcha, "");
  assert.equal(record.feedbackType, "Bug report");
  assert.equal(record.message, "The page view froze when I typed.");
  assert.equal(record.email, "writer@example.com");
  assert.equal(record.appVersion, "1.0.9");
  assert.equal(record.source, "web");
  assert.equal(record.os, "Linux");
  assert.equal(record.userAgent, await page.evaluate(() => navigator.userAgent));
  assert.equal(record.locale, "en");
  assert.match(record.submittedAt, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
  // The token was good for that one submission only.
  const again = await fetch(`${web.backend.feedback.PENLORE_ANTISPAM_URL}/verify`, {
    method: "POST", body: JSON.stringify({ token: record._botpoison }) });
  assert.equal(again.status, 400);
  assert.deepEqual(await auditPage(page), [], "light theme, thank-you view");

  // A rating with no message.
  await dialog.getByRole("button", { name: "Send another" }).click();
  await dialog.getByRole("radio", { name: "Rating" }).click();
  await dialog.getByText("How would you rate Penlore?").waitFor();
  await dialog.getByRole("button", { name: "Send feedback" }).click();
  await dialog.getByText("Please select a rating").waitFor();
  await dialog.getByRole("button", { name: "4 / 5", exact: true }).click();
  await dialog.getByRole("button", { name: "Send feedback" }).click();
  await dialog.getByText("Thank you!").waitFor({ timeout: 30000 });
  const second = await received();
  assert.equal(second.submissions.length, 2);
  const rating = JSON.parse(second.submissions[1].body);
  assert.deepEqual(Object.keys(rating), [...RECORD_KEYS, "rating", "_botpoison"]);
  assert.equal(rating.rating, "4/5");
  assert.equal(rating.message, "");
  assert.equal(rating.email, "not provided");

  // A form-filling robot fills the hidden field: thanked, and nothing reaches the endpoint.
  await dialog.getByRole("button", { name: "Send another" }).click();
  await dialog.getByRole("textbox", { name: "Message" }).fill("Buy cheap watches at our shop");
  await dialog.locator('input[name="_gotcha"]').evaluate((input) => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, "http://spam.example");
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
  await dialog.getByRole("button", { name: "Send feedback" }).click();
  await dialog.getByText("Thank you!").waitFor();
  const third = await received();
  assert.equal(third.submissions.length, 2, "the trap-field submission was not sent");

  // The dark theme: the form as clean.
  await page.keyboard.press("Escape");
  await dialog.waitFor({ state: "detached" });
  await chooseTheme(page, "en", "dark");
  await page.waitForFunction(() => document.documentElement.classList.contains("dark"));
  dialog = await openDialog(page);
  await dialog.getByRole("radio", { name: "Rating" }).click();
  await dialog.getByText("How would you rate Penlore?").waitFor();
  assert.deepEqual(await auditPage(page), [], "dark theme, the rating form");

  // The services gone: the alert, the form kept as it was; the next opening starts clean.
  await web.backend.stop();
  await dialog.getByRole("button", { name: "3 / 5", exact: true }).click();
  await dialog.getByRole("button", { name: "Send feedback" }).click();
  await dialog.getByRole("alert").filter({ hasText: "Something went wrong while sending your feedback. Please try again." }).waitFor({ timeout: 30000 });
  assert.equal(await dialog.getByRole("button", { name: "3 / 5", exact: true }).getAttribute("aria-pressed"), "true");
  assert.equal(await dialog.getByRole("button", { name: "Send feedback" }).isEnabled(), true, "ready to try again");
  assert.deepEqual(await auditPage(page), [], "dark theme, the failure alert");
  await page.keyboard.press("Escape");
  await dialog.waitFor({ state: "detached" });
  dialog = await openDialog(page);
  assert.equal(await dialog.getByRole("radio", { name: "Suggestion" }).isChecked(), true);
  assert.equal(await dialog.getByText("Something went wrong while sending your feedback. Please try again.").count(), 0);
  assert.deepEqual(errors, []);
  await page.close();
});

test("without feedback settings the dialog says so", { skip: web.skip }, async () => {
  await web.start();
  const { page, errors } = await openWorkspace(web.browser, web.server.url, { colorScheme: "light" });
  await page.getByRole("button", { name: "Feedback", exact: true }).click();
  const dialog = page.getByRole("dialog", { name: "Feedback" });
  await dialog.getByText("Feedback is not configured yet.").waitFor();
  await dialog.getByText("PENLORE_FEEDBACK_FORM_ID").waitFor();
  assert.equal(await dialog.getByRole("button", { name: "Send feedback" }).count(), 0);
  assert.deepEqual(await auditPage(page), [], "the notice");
  await dialog.getByRole("button", { name: "Close", exact: true }).click();
  await dialog.waitFor({ state: "detached" });
  assert.deepEqual(errors, []);
  await page.close();
});
