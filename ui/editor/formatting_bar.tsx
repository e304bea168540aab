// The formatting bar below the editor: bold, italic and underline, the seven element types, the
// outline and page-break buttons (while outlines are shown and while the page view is on), and
// the font size buttons. Buttons are lit from the formatting state the core reports; each
// tooltip shows the current binding of the button's action.

import type { ComponentType, ReactNode } from "react";
import { Button, ToggleButton, Toolbar, Tooltip, TooltipTrigger } from "react-aria-components";
import {
  AArrowDown, AArrowUp, AlignLeft, ArrowRight, Bold, Clapperboard, Heading2, Italic, ListTree, MessageSquare,
  Parentheses, SeparatorHorizontal, Underline, User, type LucideProps,
} from "lucide-react";
import { useT, type Translate } from "../i18n/use_t";
import { useBindingText } from "../workspace/bindings";
import { useServices } from "../workspace/services";
import { useStoreField } from "../workspace/use_store_field";
import { useValue } from "../workspace/value_store";
import type { FormattingState } from "./protocol";

export const MIN_FONT_SIZE = 12;
export const MAX_FONT_SIZE = 24;
export const DEFAULT_FONT_SIZE = 16;

type Icon = ComponentType<LucideProps>;

const TEXT_FORMATS: { key: "isBold" | "isItalic" | "isUnderline"; action: string; tooltip: string; icon: Icon }[] = [
  { key: "isBold", action: "formatBold", tooltip: "bold", icon: Bold },
  { key: "isItalic", action: "formatItalic", tooltip: "italic", icon: Italic },
  { key: "isUnderline", action: "formatUnderline", tooltip: "underline", icon: Underline },
];

const ELEMENT_TYPES: { type: string; action: string; label: string; tooltip: string; icon: Icon }[] = [
  { type: "heading", action: "formatHeading", label: "sceneLabel", tooltip: "sceneHeading", icon: Clapperboard },
  { type: "subheading", action: "formatSubheading", label: "subheadingLabel", tooltip: "subheading", icon: Heading2 },
  { type: "action", action: "formatAction", label: "actionLabel", tooltip: "action", icon: AlignLeft },
  { type: "character", action: "formatCharacter", label: "characterLabel", tooltip: "character", icon: User },
  { type: "dialogue", action: "formatDialogue", label: "dialogueLabel", tooltip: "dialogue", icon: MessageSquare },
  { type: "parenthetical", action: "formatParenthetical", label: "parentheticalLabel", tooltip: "parenthetical", icon: Parentheses },
  { type: "transition", action: "formatTransition", label: "transitionLabel", tooltip: "transition", icon: ArrowRight },
];

const text = (t: Translate, key: string) => t("editor", `formatting.${key}`);

/** The tooltip: the text, then the binding of the action in a key cap when it has one. */
export function Tip({ tooltip, binding, children }: { tooltip: string; binding: string | null; children: ReactNode }) {
  return (
    <TooltipTrigger delay={400} closeDelay={0}>
      {children}
      <Tooltip className="pl-tooltip" placement="top" offset={6}>
        {tooltip}
        {binding ? <kbd className="pl-keycap">{binding}</kbd> : null}
      </Tooltip>
    </TooltipTrigger>
  );
}

interface BarButtonProps {
  id: string;
  tooltip: string;
  action: string | null;
  icon: Icon;
  label?: string;
  lit?: boolean;
  disabled?: boolean;
  onPress: () => void;
}

function BarButton({ id, tooltip, action, icon: IconView, label, lit, disabled, onPress }: BarButtonProps) {
  const { bindings } = useServices();
  const binding = useBindingText(bindings, action);
  const common = { "data-id": id, "aria-label": tooltip, preventFocusOnPress: true };
  const content = (
    <>
      <IconView className="pl-bar-icon" size={16} aria-hidden="true" />
      {label ? <span className="pl-bar-label">{label}</span> : null}
    </>
  );
  // Pressing a button must not take the keyboard focus (and the selection) from the editor.
  return (
    <Tip tooltip={tooltip} binding={binding}>
      {lit === undefined ? (
        <Button {...common} className="pl-bar-button" isDisabled={disabled} onPress={onPress}>{content}</Button>
      ) : (
        <ToggleButton {...common} className={lit ? "pl-bar-button pl-lit" : "pl-bar-button"} isSelected={lit} onChange={onPress}>{content}</ToggleButton>
      )}
    </Tip>
  );
}

export function FormattingBar() {
  const t = useT();
  const services = useServices();
  const editor = useValue(services.editor);
  const state: FormattingState = useValue(services.formatting) ?? {};
  const outlinesShown = useStoreField<boolean>("UIStore", "outlineVisible") !== false;
  const pagination = useStoreField<boolean>("UIStore", "paginationEnabled") === true;
  const stored = useStoreField<number>("UIStore", "editorFontSize");
  const fontSize = typeof stored === "number" && stored > 0 ? stored : DEFAULT_FONT_SIZE;

  const run = (action: string) => editor?.executeEditorAction(action);
  const setFontSize = (size: number) => {
    const clamped = Math.min(MAX_FONT_SIZE, Math.max(MIN_FONT_SIZE, size));
    services.api.uiSetEditorFontSize(clamped).catch((error: unknown) => console.error("[FormattingBar] Font size change failed:", error));
  };
  const outline = state.isOutline === true;

  return (
    <Toolbar className="pl-formatting-bar">
      <div className="pl-bar-group pl-bar-formats">
        {TEXT_FORMATS.map((f) => (
          <BarButton key={f.action} id={f.key.slice(2).toLowerCase()} tooltip={text(t, f.tooltip)} action={f.action} icon={f.icon} lit={state[f.key] === true} onPress={() => run(f.action)} />
        ))}
      </div>
      <div className="pl-bar-group pl-bar-types">
        {ELEMENT_TYPES.map((e) => (
          <BarButton key={e.type} id={e.type} tooltip={text(t, e.tooltip)} label={text(t, e.label)} action={e.action} icon={e.icon}
            lit={!outline && state.scriptType === e.type} onPress={() => editor?.send({ op: "setScriptType", type: e.type })} />
        ))}
        {outlinesShown ? (
          <BarButton id="outline" tooltip={text(t, outline ? "removeOutline" : "outline")} label={text(t, "outlineLabel")}
            action={outline ? "removeOutline" : "applyOutlineLevel1"} icon={ListTree} lit={outline}
            onPress={() => run(outline ? "removeOutline" : "applyOutlineLevel1")} />
        ) : null}
        {pagination ? (
          <BarButton id="pageBreak" tooltip={text(t, "pageBreak")} label={text(t, "pageBreakLabel")} action="insertPageBreak" icon={SeparatorHorizontal}
            onPress={() => run("insertPageBreak")} />
        ) : null}
      </div>
      <div className="pl-bar-group pl-bar-sizes">
        <BarButton id="decreaseFontSize" tooltip={`${text(t, "decreaseFontSize")} (${fontSize}px)`} action={null} icon={AArrowDown}
          disabled={fontSize <= MIN_FONT_SIZE} onPress={() => setFontSize(fontSize - 1)} />
        <BarButton id="increaseFontSize" tooltip={`${text(t, "increaseFontSize")} (${fontSize}px)`} action={null} icon={AArrowUp}
          disabled={fontSize >= MAX_FONT_SIZE} onPress={() => setFontSize(fontSize + 1)} />
      </div>
    </Toolbar>
  );
}
