import { test } from "node:test";
import assert from "node:assert/strict";
import { formatRelativeTime } from "../i18n/relative_time";
import type { LanguageCode } from "../i18n/languages";

const now = new Date(2026, 5, 15, 12, 0, 0);
const secondsAgo = (s: number) => new Date(now.getTime() - s * 1000);
const minutesAgo = (m: number) => secondsAgo(m * 60);
const monthsAgo = (months: number, extraDays = 0) => new Date(2026, 5 - months, 15 - extraDays, 12, 0, 0);
const en = (time: Date | number | string) => formatRelativeTime(time, "en", { now });

test("English wording at each bound of the distance", () => {
  const cases: [string, Date, string][] = [
    ["now", secondsAgo(0), "less than a minute ago"],
    ["29 s", secondsAgo(29), "less than a minute ago"],
    ["30 s rounds to a minute", secondsAgo(30), "1 minute ago"],
    ["89 s", secondsAgo(89), "1 minute ago"],
    ["90 s rounds to two minutes", secondsAgo(90), "2 minutes ago"],
    ["44 min", minutesAgo(44), "44 minutes ago"],
    ["45 min", minutesAgo(45), "about 1 hour ago"],
    ["46 min", minutesAgo(46), "about 1 hour ago"],
    ["89 min", minutesAgo(89), "about 1 hour ago"],
    ["90 min", minutesAgo(90), "about 2 hours ago"],
    ["1439 min", minutesAgo(1439), "about 24 hours ago"],
    ["1440 min", minutesAgo(1440), "1 day ago"],
    ["2519 min", minutesAgo(2519), "1 day ago"],
    ["2520 min", minutesAgo(2520), "2 days ago"],
    ["43199 min", minutesAgo(43199), "30 days ago"],
    ["43200 min", minutesAgo(43200), "about 1 month ago"],
    ["86399 min", minutesAgo(86399), "about 2 months ago"],
    ["3 calendar months", monthsAgo(3), "3 months ago"],
    ["11 months and some days", monthsAgo(11, 10), "11 months ago"],
    ["12 months", monthsAgo(12), "about 1 year ago"],
    ["1 year 2 months", monthsAgo(14), "about 1 year ago"],
    ["1 year 3 months", monthsAgo(15), "over 1 year ago"],
    ["1 year 8 months", monthsAgo(20), "over 1 year ago"],
    ["1 year 9 months", monthsAgo(21), "almost 2 years ago"],
    ["5 years", monthsAgo(60), "about 5 years ago"],
  ];
  for (const [name, time, expected] of cases) assert.equal(en(time), expected, name);
});

test("a future time takes the future form; without suffix the words stand alone", () => {
  assert.equal(en(new Date(now.getTime() + 5 * 60_000)), "in 5 minutes");
  assert.equal(en(new Date(now.getTime() + 3 * 86_400_000)), "in 3 days");
  assert.equal(formatRelativeTime(minutesAgo(46), "en", { now, addSuffix: false }), "about 1 hour");
});

test("a time that is not a valid date gives an empty text", () => {
  for (const bad of ["not a date", Number.NaN, new Date("nope")]) assert.equal(en(bad), "");
  assert.equal(en(minutesAgo(3).getTime()), "3 minutes ago", "milliseconds are a valid time");
});

test("each language words the phrases with its own plural forms and cases", () => {
  const hourAhead = (h: number) => new Date(now.getTime() + h * 3_600_000);
  const cases: [LanguageCode, Date, string][] = [
    ["ru", minutesAgo(1), "1 минуту назад"],
    ["ru", minutesAgo(2), "2 минуты назад"],
    ["ru", minutesAgo(5), "5 минут назад"],
    ["ru", minutesAgo(21), "21 минуту назад"],
    ["ru", minutesAgo(46), "около 1 часа назад"],
    ["ru", hourAhead(3), "примерно через 3 часа"],
    ["ru", secondsAgo(10), "меньше минуты назад"],
    ["es", minutesAgo(44), "hace 44 minutos"],
    ["es", minutesAgo(46), "hace alrededor de 1 hora"],
    ["fr", minutesAgo(46), "il y a environ 1 heure"],
    ["fr", monthsAgo(15), "il y a plus d’un an"],
    ["zh", minutesAgo(44), "44 分钟前"],
    ["zh", hourAhead(5), "大约 5 小时后"],
    ["tr", minutesAgo(44), "44 dakika önce"],
    ["de", minutesAgo(3 * 1440), "vor 3 Tagen"],
    ["de", secondsAgo(5), "vor weniger als einer Minute"],
    ["de", monthsAgo(21), "vor fast 2 Jahren"],
    ["pt", new Date(now.getTime() + 2 * 86_400_000), "em 2 dias"],
    ["pt", minutesAgo(46), "há cerca de 1 hora"],
  ];
  for (const [code, time, expected] of cases) assert.equal(formatRelativeTime(time, code, { now }), expected, `${code}: ${expected}`);
  assert.equal(formatRelativeTime(minutesAgo(3 * 1440), "de", { now, addSuffix: false }), "3 Tage");
});
