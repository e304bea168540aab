// The formatting bar below the editor, a toolbar (arrow keys move between its buttons): bold,
// italic and underline, the element types the core lists, the outline and page-break buttons
// (while outlines are shown and while the page view is on), and the font size buttons. Buttons
// are lit from the formatting state the core reports; each tooltip shows the current binding of
// the button's action. The bar reaches the editor through the editor commands only.

import type { ComponentType } from "react";
import { Button, ToggleButton, Toolbar } from "react-aria-components";
import {
  AArrowDown, AArrowUp, AlignLeft, ArrowRight, Bold, Clapperboard, Heading2, Italic, ListTree, MessageSquare, Pilcrow,
  Parentheses, SeparatorHorizontal, Underline, User, type LucideProps,
} from "lucide-react";
import type { FormattingState } from "../editor/protocol";
import { useT, type Translate } from "../i18n/use_t";
import { useBindingText } from "./bindings";
import { useBounds } from "./app_definitions";
import { useServices } from "./services";
import { Tip } from "./tooltip";
import { useStoreField } from "./use_store_field";
import { useValue } from "./value_store";


type Icon = ComponentType<LucideProps>;

const TEXT_FORMATS: { key: "isBold" | "isItalic" | "isUnderline"; action: string; tooltip: string; icon: Icon }[] = [
  { key: "isBold", action: "formatBold", tooltip: "bold", icon: Bold },
  { key: "isItalic", action: "formatItalic", tooltip: "italic", icon: Italic },
  { key: "isUnderline", action: "formatUnderline", tooltip: "underline", icon: Underline },
];

/**
 * How an element type of the core's list looks on the bar: its icon and its catalogue texts. The
 * list and its order are the core's (editor.definitions); a type this table does not know is shown
 * with its own name.
 */
const TYPE_LOOKS: Record<string, { label: string; tooltip: string; icon: Icon }> = {
  heading: { label: "sceneLabel", tooltip: "sceneHeading", icon: Clapperboard },
  subheading: { label: "subheadingLabel", tooltip: "subheading", icon: Heading2 },
  action: { label: "actionLabel", tooltip: "action", icon: AlignLeft },
  character: { label: "characterLabel", tooltip: "character", icon: User },
  dialogue: { label: "dialogueLabel", tooltip: "dialogue", icon: MessageSquare },
  parenthetical: { label: "parentheticalLabel", tooltip: "parenthetical", icon: Parentheses },
  transition: { label: "transitionLabel", tooltip: "transition", icon: ArrowRight },
};

/**
 * The editor action that sets an element type ("formatHeading"), when the core lists one (or
 * has sent no list: the core judges the name itself then).
 */
function typeAction(type: string, actions: string[]): string | null {
  const name = `format${type.charAt(0).toUpperCase()}${type.slice(1)}`;
  return actions.length === 0 || actions.includes(name) ? name : null;
}

const text = (t: Translate, key: string) => t("editor", `formatting.${key}`);

interface BarButtonProps {
  id: string;
  tooltip: string;
  /** The button's name, when it differs from the tooltip (a toggle keeps one name). */
  name?: string;
  action: string | null;
  icon: Icon;
  label?: string;
  lit?: boolean;
  disabled?: boolean;
  onPress: () => void;
}

function BarButton({ id, tooltip, name, action, icon: IconView, label, lit, disabled, onPress }: BarButtonProps) {
  const { bindings } = useServices();
  const binding = useBindingText(bindings, action);
  // A pointer press leaves the focus (and the selection) in the editor; the keyboard reaches the
  // buttons through the toolbar.
  const common = { "data-id": id, "aria-label": name ?? tooltip, preventFocusOnPress: true };
  const content = (
    <>
      <IconView className="pl-bar-icon" size={16} aria-hidden="true" />
      {label ? <span className="pl-bar-label">{label}</span> : null}
    </>
  );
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
  const commands = services.editorCommands;
  const state: FormattingState = useValue(services.formatting) ?? {};
  const { elementTypes, editorActions } = useValue(services.island.definitions);
  const outlinesShown = useStoreField<boolean>("UIStore", "outlineVisible") !== false;
  const pagination = useStoreField<boolean>("UIStore", "paginationEnabled") === true;
  // The size and its bounds are the core's; it keeps a request within them.
  const bounds = useBounds("editorFontSize");
  const stored = useStoreField<number>("UIStore", "editorFontSize");
  const fontSize = typeof stored === "number" ? stored : null;

  const withSize = (label: string) => (fontSize === null ? label : `${label} (${fontSize}${t("settings", "editor.pixelUnit")})`);
  const run = (action: string) => commands.runAction(action);
  const setFontSize = (size: number) => {
    services.api.uiSetEditorFontSize(size).catch((error: unknown) => console.error("[FormattingBar] Font size change failed:", error));
  };
  const outline = state.isOutline === true;

  return (
    <Toolbar className="pl-formatting-bar" aria-label={t("editor", "a11y.formattingBar")} data-pl-region="formatting">
      <div className="pl-bar-group pl-bar-formats">
        {TEXT_FORMATS.map((f) => (
          <BarButton key={f.action} id={f.key.slice(2).toLowerCase()} tooltip={text(t, f.tooltip)} action={f.action} icon={f.icon} lit={state[f.key] === true} onPress={() => run(f.action)} />
        ))}
      </div>
      <div className="pl-bar-group pl-bar-types">
        {elementTypes.map((type) => {
          const look = TYPE_LOOKS[type];
          return (
            <BarButton key={type} id={type} tooltip={look ? text(t, look.tooltip) : type} label={look ? text(t, look.label) : type}
              action={typeAction(type, editorActions)} icon={look?.icon ?? Pilcrow}
              lit={!outline && state.scriptType === type} onPress={() => commands.setScriptType(type)} />
          );
        })}
        {outlinesShown ? (
          <BarButton id="outline" tooltip={text(t, outline ? "removeOutline" : "outline")} name={text(t, "outlineLabel")} label={text(t, "outlineLabel")}
            action={outline ? "removeOutline" : "applyOutlineLevel1"} icon={ListTree} lit={outline}
            onPress={() => run(outline ? "removeOutline" : "applyOutlineLevel1")} />
        ) : null}
        {pagination ? (
          <BarButton id="pageBreak" tooltip={text(t, "pageBreak")} name={text(t, "pageBreakLabel")} label={text(t, "pageBreakLabel")} action="insertPageBreak" icon={SeparatorHorizontal}
            onPress={() => run("insertPageBreak")} />
        ) : null}
      </div>
      <div className="pl-bar-group pl-bar-sizes">
        <BarButton id="decreaseFontSize" tooltip={withSize(text(t, "decreaseFontSize"))} action={null} icon={AArrowDown}
          disabled={!bounds || fontSize === null || fontSize <= bounds.min} onPress={() => fontSize !== null && setFontSize(fontSize - 1)} />
        <BarButton id="increaseFontSize" tooltip={withSize(text(t, "increaseFontSize"))} action={null} icon={AArrowUp}
          disabled={!bounds || fontSize === null || fontSize >= bounds.max} onPress={() => fontSize !== null && setFontSize(fontSize + 1)} />
      </div>
    </Toolbar>
  );
}
