// "5 minutes ago": the distance between a time and now in words, in each interface language.
// The bounds pick a phrase (less than a minute, N minutes, about N hours, …); each language words
// the phrase for the plural category Intl.PluralRules gives its number, standalone, in the past
// or in the future.

import { languageInfo, type LanguageCode } from "./languages";

type Phrase = "lessThanMinute" | "minutes" | "aboutHours" | "days" | "aboutMonths" | "months" | "aboutYears" | "overYears" | "almostYears";
/** Texts by plural category ("one", "few", "many", "other"…); "{n}" stands for the number. */
type Forms = Partial<Record<Intl.LDMLPluralRule, string>> & { other: string };
interface PhraseWording {
  standalone: Forms;
  /** The form the past and future frames take, where it differs from the standalone one. */
  inflected?: Forms;
  /** Whole phrases for a language whose future (or past) is not a frame around the words. */
  past?: Forms;
  future?: Forms;
}
interface Wording {
  past: string;
  future: string;
  phrases: Record<Phrase, PhraseWording>;
}

const same = (other: string, one?: string): PhraseWording => ({ standalone: one ? { one, other } : { other } });

const WORDING: Record<LanguageCode, Wording> = {
  en: {
    past: "{0} ago",
    future: "in {0}",
    phrases: {
      lessThanMinute: same("less than a minute"),
      minutes: same("{n} minutes", "1 minute"),
      aboutHours: same("about {n} hours", "about 1 hour"),
      days: same("{n} days", "1 day"),
      aboutMonths: same("about {n} months", "about 1 month"),
      months: same("{n} months", "1 month"),
      aboutYears: same("about {n} years", "about 1 year"),
      overYears: same("over {n} years", "over 1 year"),
      almostYears: same("almost {n} years", "almost 1 year"),
    },
  },
  ru: {
    past: "{0} назад",
    future: "через {0}",
    phrases: {
      lessThanMinute: { standalone: { other: "меньше минуты" }, future: { other: "меньше чем через минуту" } },
      minutes: {
        standalone: { one: "{n} минута", few: "{n} минуты", many: "{n} минут", other: "{n} минуты" },
        inflected: { one: "{n} минуту", few: "{n} минуты", many: "{n} минут", other: "{n} минуты" },
      },
      aboutHours: {
        standalone: { one: "около {n} часа", other: "около {n} часов" },
        future: { one: "примерно через {n} час", few: "примерно через {n} часа", many: "примерно через {n} часов", other: "примерно через {n} часа" },
      },
      days: { standalone: { one: "{n} день", few: "{n} дня", many: "{n} дней", other: "{n} дня" } },
      aboutMonths: {
        standalone: { one: "около {n} месяца", other: "около {n} месяцев" },
        future: { one: "примерно через {n} месяц", few: "примерно через {n} месяца", many: "примерно через {n} месяцев", other: "примерно через {n} месяца" },
      },
      months: { standalone: { one: "{n} месяц", few: "{n} месяца", many: "{n} месяцев", other: "{n} месяца" } },
      aboutYears: {
        standalone: { one: "около {n} года", other: "около {n} лет" },
        future: { one: "примерно через {n} год", few: "примерно через {n} года", many: "примерно через {n} лет", other: "примерно через {n} года" },
      },
      overYears: {
        standalone: { one: "больше {n} года", other: "больше {n} лет" },
        future: { one: "больше чем через {n} год", few: "больше чем через {n} года", many: "больше чем через {n} лет", other: "больше чем через {n} года" },
      },
      almostYears: {
        standalone: { one: "почти {n} год", few: "почти {n} года", many: "почти {n} лет", other: "почти {n} года" },
        future: { one: "почти через {n} год", few: "почти через {n} года", many: "почти через {n} лет", other: "почти через {n} года" },
      },
    },
  },
  es: {
    past: "hace {0}",
    future: "en {0}",
    phrases: {
      lessThanMinute: same("menos de un minuto"),
      minutes: same("{n} minutos", "1 minuto"),
      aboutHours: same("alrededor de {n} horas", "alrededor de 1 hora"),
      days: same("{n} días", "1 día"),
      aboutMonths: same("alrededor de {n} meses", "alrededor de 1 mes"),
      months: same("{n} meses", "1 mes"),
      aboutYears: same("alrededor de {n} años", "alrededor de 1 año"),
      overYears: same("más de {n} años", "más de 1 año"),
      almostYears: same("casi {n} años", "casi 1 año"),
    },
  },
  fr: {
    past: "il y a {0}",
    future: "dans {0}",
    phrases: {
      lessThanMinute: same("moins d’une minute"),
      minutes: same("{n} minutes", "1 minute"),
      aboutHours: same("environ {n} heures", "environ 1 heure"),
      days: same("{n} jours", "1 jour"),
      aboutMonths: same("environ {n} mois"),
      months: same("{n} mois"),
      aboutYears: same("environ {n} ans", "environ 1 an"),
      overYears: same("plus de {n} ans", "plus d’un an"),
      almostYears: same("presque {n} ans", "presque 1 an"),
    },
  },
  zh: {
    past: "{0}前",
    future: "{0}后",
    phrases: {
      lessThanMinute: same("不到 1 分钟"),
      minutes: same("{n} 分钟"),
      aboutHours: same("大约 {n} 小时"),
      days: same("{n} 天"),
      aboutMonths: same("大约 {n} 个月"),
      months: same("{n} 个月"),
      aboutYears: same("大约 {n} 年"),
      overYears: same("超过 {n} 年"),
      almostYears: same("将近 {n} 年"),
    },
  },
  tr: {
    past: "{0} önce",
    future: "{0} sonra",
    phrases: {
      lessThanMinute: same("bir dakikadan az"),
      minutes: same("{n} dakika"),
      aboutHours: same("yaklaşık {n} saat"),
      days: same("{n} gün"),
      aboutMonths: same("yaklaşık {n} ay"),
      months: same("{n} ay"),
      aboutYears: same("yaklaşık {n} yıl"),
      overYears: same("{n} yıldan fazla"),
      almostYears: same("neredeyse {n} yıl"),
    },
  },
  de: {
    past: "vor {0}",
    future: "in {0}",
    phrases: {
      lessThanMinute: { standalone: { other: "weniger als eine Minute" }, inflected: { other: "weniger als einer Minute" } },
      minutes: same("{n} Minuten", "1 Minute"),
      aboutHours: same("etwa {n} Stunden", "etwa 1 Stunde"),
      days: { standalone: { one: "1 Tag", other: "{n} Tage" }, inflected: { one: "1 Tag", other: "{n} Tagen" } },
      aboutMonths: { standalone: { one: "etwa 1 Monat", other: "etwa {n} Monate" }, inflected: { one: "etwa 1 Monat", other: "etwa {n} Monaten" } },
      months: { standalone: { one: "1 Monat", other: "{n} Monate" }, inflected: { one: "1 Monat", other: "{n} Monaten" } },
      aboutYears: { standalone: { one: "etwa 1 Jahr", other: "etwa {n} Jahre" }, inflected: { one: "etwa 1 Jahr", other: "etwa {n} Jahren" } },
      overYears: { standalone: { one: "mehr als 1 Jahr", other: "mehr als {n} Jahre" }, inflected: { one: "mehr als 1 Jahr", other: "mehr als {n} Jahren" } },
      almostYears: { standalone: { one: "fast 1 Jahr", other: "fast {n} Jahre" }, inflected: { one: "fast 1 Jahr", other: "fast {n} Jahren" } },
    },
  },
  pt: {
    past: "há {0}",
    future: "em {0}",
    phrases: {
      lessThanMinute: same("menos de um minuto"),
      minutes: same("{n} minutos", "1 minuto"),
      aboutHours: same("cerca de {n} horas", "cerca de 1 hora"),
      days: same("{n} dias", "1 dia"),
      aboutMonths: same("cerca de {n} meses", "cerca de 1 mês"),
      months: same("{n} meses", "1 mês"),
      aboutYears: same("cerca de {n} anos", "cerca de 1 ano"),
      overYears: same("mais de {n} anos", "mais de 1 ano"),
      almostYears: same("quase {n} anos", "quase 1 ano"),
    },
  },
};

const MINUTES_IN_DAY = 1440;
const MINUTES_IN_MONTH = 43200;

/** Whole calendar months from `earlier` to `later` (a month is whole once its day and time are reached). */
function wholeMonthsBetween(earlier: Date, later: Date): number {
  let months = (later.getFullYear() - earlier.getFullYear()) * 12 + later.getMonth() - earlier.getMonth();
  const laterInMonth = [later.getDate(), later.getHours(), later.getMinutes(), later.getSeconds(), later.getMilliseconds()];
  const earlierInMonth = [earlier.getDate(), earlier.getHours(), earlier.getMinutes(), earlier.getSeconds(), earlier.getMilliseconds()];
  for (let i = 0; i < laterInMonth.length; i++) {
    if (laterInMonth[i] === earlierInMonth[i]) continue;
    if (laterInMonth[i] < earlierInMonth[i]) months -= 1;
    break;
  }
  return Math.max(0, months);
}

/** The phrase and its number for the distance between two valid times. */
export function distancePhrase(time: Date, now: Date): { phrase: Phrase; count: number } {
  const seconds = Math.trunc(Math.abs(now.getTime() - time.getTime()) / 1000);
  const minutes = Math.round(seconds / 60);
  if (minutes < 1) return { phrase: "lessThanMinute", count: 1 };
  if (minutes < 2) return { phrase: "minutes", count: 1 };
  if (minutes < 45) return { phrase: "minutes", count: minutes };
  if (minutes < 90) return { phrase: "aboutHours", count: 1 };
  if (minutes < MINUTES_IN_DAY) return { phrase: "aboutHours", count: Math.round(minutes / 60) };
  if (minutes < 2520) return { phrase: "days", count: 1 };
  if (minutes < MINUTES_IN_MONTH) return { phrase: "days", count: Math.round(minutes / MINUTES_IN_DAY) };
  if (minutes < 86400) return { phrase: "aboutMonths", count: Math.round(minutes / MINUTES_IN_MONTH) };
  const [earlier, later] = time < now ? [time, now] : [now, time];
  const months = wholeMonthsBetween(earlier, later);
  if (months < 12) return { phrase: "months", count: Math.max(months, 2) };
  const years = Math.trunc(months / 12);
  const rest = months % 12;
  if (rest < 3) return { phrase: "aboutYears", count: years };
  if (rest < 9) return { phrase: "overYears", count: years };
  return { phrase: "almostYears", count: years + 1 };
}

const pluralRules = new Map<string, Intl.PluralRules>();
function pick(forms: Forms, count: number, locale: string): string {
  let rules = pluralRules.get(locale);
  if (!rules) pluralRules.set(locale, (rules = new Intl.PluralRules(locale)));
  const category = rules.select(count);
  return (forms[category] ?? forms.other).replace("{n}", String(count));
}

/**
 * The distance from `now` to `time` in words, in `code`'s language: with a suffix (default), the
 * past or future form ("5 minutes ago", "in 5 minutes"); without, the words alone. A time that is
 * not a valid date gives "".
 */
export function formatRelativeTime(time: Date | number | string, code: LanguageCode, options: { now?: Date | number; addSuffix?: boolean } = {}): string {
  const date = time instanceof Date ? time : new Date(time);
  const now = options.now === undefined ? new Date() : new Date(options.now);
  if (Number.isNaN(date.getTime()) || Number.isNaN(now.getTime())) return "";
  const { phrase, count } = distancePhrase(date, now);
  const wording = WORDING[code] ?? WORDING.en;
  const words = wording.phrases[phrase];
  const locale = languageInfo(code).locale;
  if (options.addSuffix === false) return pick(words.standalone, count, locale);
  const future = date.getTime() > now.getTime();
  const whole = future ? words.future : words.past;
  if (whole) return pick(whole, count, locale);
  return (future ? wording.future : wording.past).replace("{0}", pick(words.inflected ?? words.standalone, count, locale));
}
