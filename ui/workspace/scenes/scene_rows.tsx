// The sidebar's rows. A scene row: the colour strip with the vertical number, the location in
// capitals with its badges, the excerpt, the characters and, while comments are shown, the
// scene's comments; the drag handle at the right, in room of its own, shown on hover and focus.
// An outline row: a shaded row with the strip (no number), the level's "#" marks and the title.
// Each row is a grid row; its controls are out of the Tab order and reached with the arrow keys.
// Rows are plain elements: the list holds the one picker popover and the one tooltip (`data-tip`)
// that all its rows share, so a long script's rows cost little to draw.

import { GripVertical, MessageSquare, Sparkles } from "lucide-react";
import { memo, type CSSProperties, type KeyboardEvent, type PointerEvent, type ReactNode } from "react";
import type { SceneColorName, SceneSidebarItem, SceneSidebarOutlineItem, SceneSidebarSceneItem } from "../../bridge/api";
import { colorOf } from "./scene_colors";
import type { SceneTexts } from "./scene_texts";

export interface RowHandlers {
  chooseColor(item: SceneSidebarItem, color: SceneColorName | null): void;
  navigate(item: SceneSidebarSceneItem): void;
  /** The row's context menu: the picker and the row's other actions, under the row. */
  openMenu(item: SceneSidebarItem, row: HTMLElement): void;
  /** The picker alone, beside the row's strip. */
  openPicker(item: SceneSidebarItem, strip: HTMLElement): void;
  rowKey(item: SceneSidebarItem, e: KeyboardEvent<HTMLElement>): void;
  handleKey(item: SceneSidebarSceneItem, e: KeyboardEvent<HTMLButtonElement>): void;
  handlePointer(item: SceneSidebarSceneItem, e: PointerEvent<HTMLButtonElement>): void;
  focused(item: SceneSidebarItem): void;
  /** Opens the assistant's regeneration of the scene. */
  regenerate(item: SceneSidebarSceneItem): void;
}

export interface RowProps {
  item: SceneSidebarItem;
  texts: SceneTexts;
  handlers: RowHandlers;
  tabbable: boolean;
  active: boolean;
  dragging: boolean;
  dropTarget: boolean;
  showNotes: boolean;
  /** The writing assistant is at work: its button is disabled. */
  assistantBusy?: boolean;
  /** The strip's picker is open for this row. */
  pickerOpen?: boolean;
}

export function itemLabel(item: SceneSidebarItem, texts: SceneTexts): string {
  return item.kind === "scene" ? texts.sceneLabel(item.number, item.location) : texts.outlineLabel(item.level, item.title);
}

export const SceneRow = memo(function SceneRow(props: RowProps) {
  const { item, texts, handlers, tabbable, active, dragging, dropTarget } = props;
  const common = {
    "data-item-id": item.id,
    role: "row",
    tabIndex: tabbable ? 0 : -1,
    "aria-label": itemLabel(item, texts),
    "data-active": active || undefined,
    "data-dragging": dragging || undefined,
    "data-drop-target": dropTarget || undefined,
    onKeyDown: (e: KeyboardEvent<HTMLElement>) => handlers.rowKey(item, e),
    onFocus: () => handlers.focused(item),
    onContextMenu: (e: React.MouseEvent<HTMLElement>) => {
      e.preventDefault();
      handlers.openMenu(item, e.currentTarget);
    },
  };
  if (item.kind === "outline") return <OutlineRow {...props} item={item} common={common} />;
  return (
    <div className="pl-scene-row" {...common} onDoubleClick={() => handlers.navigate(item)}>
      <ColorStrip tip={texts.sceneStripTip} color={item.color} open={!!props.pickerOpen} onOpen={(strip) => handlers.openPicker(item, strip)}>
        <span className="pl-scene-number" aria-hidden="true">{item.number}</span>
      </ColorStrip>
      <div className="pl-scene-main" role="gridcell">
        <div className="pl-scene-title-row">
          <div className="pl-scene-title">
            <span className="pl-scene-location" dir="auto">{item.location}</span>
            {item.badges.map((badge, i) => <span key={i} className="pl-scene-badge" dir="auto">{badge}</span>)}
          </div>
          <RegenerateButton label={props.assistantBusy ? texts.aiBusy : texts.regenerateWithAI} busy={!!props.assistantBusy}
            onPress={() => handlers.regenerate(item)} />
        </div>
        {item.excerpt ? <div className="pl-scene-excerpt" dir="auto">{item.excerpt}</div> : null}
        {item.characters.length > 0 ? (
          <ul className="pl-scene-characters" aria-label={texts.characters}>
            {item.characters.map((c) => (
              <li key={c.id} className="pl-character-badge" dir="auto" style={{ "--pl-badge-color": colorOf(c.color ?? "neutral") } as CSSProperties}>{c.name}</li>
            ))}
          </ul>
        ) : null}
        {props.showNotes && item.notes.length > 0 ? (
          <ul className="pl-scene-notes" aria-label={texts.comments}>
            {item.notes.map((note) => (
              <li key={note.id} className="pl-scene-note">
                <MessageSquare size={12} aria-hidden="true" className="pl-scene-note-icon" style={{ color: colorOf(note.color) }} />
                <span dir="auto">{note.content}</span>
              </li>
            ))}
          </ul>
        ) : null}
      </div>
      <div className="pl-scene-handle-cell" role="gridcell">
        <button type="button" className="pl-scene-handle" tabIndex={-1} aria-label={texts.drag(itemLabel(item, texts))}
          onPointerDown={(e) => handlers.handlePointer(item, e)} onKeyDown={(e) => handlers.handleKey(item, e)}>
          <GripVertical size={14} aria-hidden="true" />
        </button>
      </div>
    </div>
  );
});

function OutlineRow({ item, texts, handlers, common, pickerOpen }: RowProps & { item: SceneSidebarOutlineItem; common: Record<string, unknown> }) {
  return (
    <div className="pl-outline-row" {...common}>
      <ColorStrip tip={texts.outlineStripTip} color={item.color} open={!!pickerOpen} onOpen={(strip) => handlers.openPicker(item, strip)} />
      <div className="pl-outline-row-title" role="gridcell" dir="auto">
        <span className="pl-outline-marks" aria-hidden="true">{"#".repeat(Math.max(0, item.level))}</span> {item.title}
      </div>
      <span className="pl-scene-handle-space" role="gridcell" />
    </div>
  );
}

/** The strip at a row's left: the colour bar, opening the list's picker, and what the row shows over it. */
function ColorStrip({ tip, color, open, onOpen, children }: {
  tip: string; color: SceneColorName | null; open: boolean; onOpen: (strip: HTMLElement) => void; children?: ReactNode;
}) {
  return (
    <div className="pl-scene-strip-box" role="gridcell">
      <button type="button" className="pl-scene-strip" tabIndex={-1} aria-label={tip} data-tip={tip} aria-haspopup="dialog" aria-expanded={open}
        style={color ? { "--pl-strip-color": colorOf(color) } as CSSProperties : undefined} data-colored={color ? true : undefined}
        onClick={(e) => onOpen(e.currentTarget)} />
      {/* Drawn over the strip, outside the button, whose name is what it does. */}
      {children}
    </div>
  );
}

/** The row's "Regenerate with AI", shown on hover and focus in room of its own. */
function RegenerateButton({ label, busy, onPress }: { label: string; busy: boolean; onPress: () => void }) {
  return (
    <button type="button" className="pl-scene-regenerate" tabIndex={-1} aria-label={label} data-tip={label} disabled={busy} onClick={onPress}>
      <Sparkles size={14} aria-hidden="true" />
    </button>
  );
}
