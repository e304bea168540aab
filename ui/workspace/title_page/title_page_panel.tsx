// The title page panel at the top of the editor's scroll area: the box of labelled fields (shown
// while expanded) and, below it, the bar that collapses and expands it. Every field change is one
// core operation; the core keeps the title page, saves it and holds the collapsed state. A field
// shows the writer's own text while it has the focus, so a store echo never moves the caret.

import { BookOpen, Calendar, ChevronDown, Contact, Copyright, PenLine, Type, User, type LucideIcon } from "lucide-react";
import { useCallback, useEffect, useId, useRef, useState, type ChangeEvent, type KeyboardEvent as ReactKeyboardEvent } from "react";
import type { TitlePage, TitlePageField } from "../../bridge/api";
import { useT } from "../../i18n/use_t";
import { useServices } from "../services";
import { useStoreField } from "../use_store_field";
import { titlePageKeyAction, type TitlePageKeyPlace } from "./title_page_keys";

interface FieldSpec {
  field: TitlePageField;
  /** The label's and the placeholder's key under editor.titlePage. */
  text: string;
  icon: LucideIcon;
  multiline?: boolean;
}

const LEFT: FieldSpec[] = [
  { field: "title", text: "title", icon: Type },
  { field: "author", text: "author", icon: User },
  { field: "writtenBy", text: "credit", icon: PenLine },
  { field: "basedOn", text: "basedOn", icon: BookOpen },
];
const RIGHT: FieldSpec[] = [
  { field: "draftDate", text: "draftDate", icon: Calendar },
  { field: "copyright", text: "copyright", icon: Copyright },
  { field: "contactInfo", text: "contact", icon: Contact, multiline: true },
];

const FIELD_CLASS = "pl-title-page-input";

/** Where a key press happened, as the panel's key rules tell places apart. */
function placeOf(target: EventTarget | null, panel: HTMLElement | null, bar: HTMLElement | null): TitlePageKeyPlace {
  if (!(target instanceof Element) || !panel || !panel.contains(target)) return "outside";
  if (target.closest(`.${FIELD_CLASS}`)) return "field";
  if (bar && bar.contains(target)) return "bar";
  return "panel";
}

function PageField({ spec, value }: { spec: FieldSpec; value: string }) {
  const t = useT();
  const { api } = useServices();
  const id = useId();
  // The writer's text while the field is being typed in; the store's otherwise.
  const [draft, setDraft] = useState<string | null>(null);
  const focused = useRef(false);
  const lastCall = useRef<Promise<unknown>>(Promise.resolve());
  const onChange = (e: ChangeEvent<HTMLInputElement | HTMLTextAreaElement>) => {
    const text = e.target.value;
    setDraft(text);
    lastCall.current = api.titlePageUpdateField(spec.field, text).catch((error: unknown) => {
      console.error("[TitlePage] Could not change the title page:", error instanceof Error ? error.message : error);
    });
  };
  const onFocus = () => {
    focused.current = true;
  };
  // The store shows the last change once the core has answered it.
  const onBlur = () => {
    focused.current = false;
    void lastCall.current.finally(() => {
      if (!focused.current) setDraft(null);
    });
  };
  // Key presses in a field are the field's: not the panel's, the editor's or the window's.
  const onKeyDown = (e: ReactKeyboardEvent) => e.stopPropagation();
  const Icon = spec.icon;
  const common = {
    id,
    className: FIELD_CLASS,
    value: draft ?? value,
    placeholder: t("editor", `titlePage.placeholders.${spec.text}`),
    spellCheck: false,
    onChange,
    onFocus,
    onBlur,
    onKeyDown,
  };
  return (
    <div className="pl-title-page-field">
      <label htmlFor={id} className="pl-title-page-label">
        <Icon size={14} aria-hidden="true" />
        {t("editor", `titlePage.${spec.text}`)}
      </label>
      {spec.multiline ? <textarea rows={3} {...common} /> : <input type="text" {...common} />}
    </div>
  );
}

function Column({ fields, page }: { fields: FieldSpec[]; page: TitlePage }) {
  return (
    <div className="pl-title-page-column">
      {fields.map((spec) => <PageField key={spec.field} spec={spec} value={page[spec.field] ?? ""} />)}
    </div>
  );
}

function Panel({ page, collapsed }: { page: TitlePage; collapsed: boolean }) {
  const t = useT();
  const { api } = useServices();
  const boxId = useId();
  const panelRef = useRef<HTMLDivElement>(null);
  const barRef = useRef<HTMLButtonElement>(null);
  const report = useCallback((call: Promise<unknown>) => {
    call.catch((error: unknown) => console.error("[TitlePage] Could not collapse or expand:", error instanceof Error ? error.message : error));
  }, []);

  // Escape collapses the expanded panel from anywhere in the window; the window hears the press
  // after every handler that may take it first (the editor's completion list, a dialog).
  useEffect(() => {
    if (collapsed) return;
    const onKeyDown = (e: KeyboardEvent) => {
      if (titlePageKeyAction(e, placeOf(e.target, panelRef.current, barRef.current), false) !== "collapse") return;
      e.preventDefault();
      report(api.titlePageSetCollapsed(true));
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [collapsed, api, report]);

  const onKeyDown = (e: ReactKeyboardEvent) => {
    const action = titlePageKeyAction(e.nativeEvent, placeOf(e.target, panelRef.current, barRef.current), collapsed);
    if (action === "toggle") report(api.titlePageToggleCollapsed());
    else if (action === "expand") report(api.titlePageSetCollapsed(false));
    else return;
    e.preventDefault();
  };

  return (
    <div ref={panelRef} className="pl-title-page" data-expanded={collapsed ? undefined : ""} onKeyDown={onKeyDown}>
      <div id={boxId} className="pl-title-page-box" role="group" aria-label={t("editor", "titlePage.titlePageLabel")} inert={collapsed}>
        <div className="pl-title-page-columns">
          <Column fields={LEFT} page={page} />
          <Column fields={RIGHT} page={page} />
        </div>
      </div>
      <button
        ref={barRef}
        type="button"
        className="pl-title-page-bar"
        aria-expanded={!collapsed}
        aria-controls={boxId}
        aria-label={t("editor", collapsed ? "titlePage.expandTitlePage" : "titlePage.collapseTitlePage")}
        onClick={() => report(api.titlePageToggleCollapsed())}
      >
        <span className="pl-title-page-chevron" aria-hidden="true"><ChevronDown size={14} /></span>
        <span>{t("editor", "titlePage.titlePageLabel")}</span>
      </button>
    </div>
  );
}

/** The open script's title page panel; nothing while no script is open. */
export function TitlePagePanel() {
  const scriptId = useStoreField<string | null>("ScriptStore", "activeScriptId");
  const page = useStoreField<TitlePage | null>("ScriptStore", "titlePage");
  const collapsed = useStoreField<boolean>("ScriptStore", "isTitlePageCollapsed") !== false;
  if (scriptId == null || !page) return null;
  // A field's text being typed belongs to its script: another script starts with fresh fields.
  return <Panel key={scriptId} page={page} collapsed={collapsed} />;
}
