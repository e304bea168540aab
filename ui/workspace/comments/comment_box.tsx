// The floating comment box: a non-modal dialog at the place the core gave, with the author of an
// existing comment, the colour buttons, the text and the footer. What it offers (read-only text,
// delete, the save button's label) is the core's decision, read from `floatingCommentInput`.
// Ctrl+Enter (Cmd+Enter on macOS) saves; Escape, a press outside (from 100 ms after opening) and
// Cancel close it without saving. The text takes the focus 50 ms after opening; closing gives it
// back to the editor.

import { Trash2 } from "lucide-react";
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { Button, TextArea } from "react-aria-components";
import type { CommentNote, FloatingCommentInput } from "../../bridge/api";
import { useT } from "../../i18n/use_t";
import { useServices } from "../services";
import { Tip } from "../tooltip";
import { CommentAuthor } from "./comment_author";

const FOCUS_DELAY_MS = 50;
const OUTSIDE_PRESS_DELAY_MS = 100;

export function CommentBox({ box, note }: { box: FloatingCommentInput; note: CommentNote | null }) {
  const t = useT();
  const { api, bindings, editorCommands } = useServices();
  const [text, setText] = useState(note?.content ?? "");
  const panel = useRef<HTMLDivElement>(null);
  const field = useRef<HTMLTextAreaElement>(null);
  const mac = bindings.platform() === "mac";

  const close = () => void api.commentsClose();
  const save = () => {
    if (text.trim() === "" || box.isSaving || !box.canSave) return;
    void api.commentsSave(text).catch(() => undefined);
  };

  useEffect(() => {
    const focus = setTimeout(() => field.current?.focus(), FOCUS_DELAY_MS);
    const onKey = (e: globalThis.KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.preventDefault();
      e.stopPropagation();
      close();
    };
    const onPress = (e: PointerEvent) => {
      if (panel.current && e.target instanceof Node && !panel.current.contains(e.target) && !isInTooltip(e.target)) close();
    };
    document.addEventListener("keydown", onKey, true);
    const outside = setTimeout(() => document.addEventListener("pointerdown", onPress, true), OUTSIDE_PRESS_DELAY_MS);
    return () => {
      clearTimeout(focus);
      clearTimeout(outside);
      document.removeEventListener("keydown", onKey, true);
      document.removeEventListener("pointerdown", onPress, true);
      // The focus goes back to the text it was opened from, unless the writer took it elsewhere.
      if (!document.activeElement || document.activeElement === document.body || panel.current?.contains(document.activeElement)) {
        editorCommands.focus();
      }
    };
    // Opened once per mount: the layer mounts a new box for each opening.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const onFieldKey = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === "Enter" && (mac ? e.metaKey : e.ctrlKey)) {
      e.preventDefault();
      save();
    }
  };

  const saveText = box.saveLabel === "saving" ? t("editor", "comments.saving") : box.saveLabel === "update" ? t("editor", "comments.update") : t("editor", "comments.add");
  const position = box.position ?? { x: 0, y: 0 };
  return (
    <div ref={panel} className="pl-comment-box" role="dialog" aria-modal="false"
      aria-label={box.editingNoteId ? t("editor", "comments.boxLabel") : t("editor", "comments.newBoxLabel")}
      style={{ left: position.x, top: position.y }}>
      {note ? <div className="pl-comment-box-header"><CommentAuthor note={note} /></div> : null}
      <div className="pl-comment-colors" role="group" aria-label={t("editor", "comments.colorsLabel")}>
        {box.colors.map((color) => {
          const name = t("common", `colors.${color}`);
          return (
            <Tip key={color} tooltip={name} binding={null}>
              <Button className="pl-comment-color" data-color={color} aria-label={name} aria-pressed={color === box.color}
                onPress={() => void api.commentsSetColor(color)} />
            </Tip>
          );
        })}
      </div>
      <TextArea ref={field} className="pl-comment-text" placeholder={t("editor", "comments.placeholder")}
        value={text} readOnly={box.readOnly} onChange={(e) => setText(e.target.value)} onKeyDown={onFieldKey} />
      <div className="pl-comment-box-footer">
        {box.canDelete ? (
          <Tip tooltip={t("editor", "comments.delete")} binding={null}>
            <Button className="pl-icon-button pl-comment-delete" aria-label={t("editor", "comments.delete")} isDisabled={box.isSaving}
              onPress={() => void api.commentsDelete().catch(() => undefined)}>
              <Trash2 size={16} aria-hidden="true" />
            </Button>
          </Tip>
        ) : null}
        <span className="pl-comment-hint">
          {t("editor", "comments.press")} <kbd className="pl-keycap">{mac ? t("editor", "comments.keyLabelMac") : t("editor", "comments.keyLabel")}</kbd> {t("editor", "comments.toSave")}
        </span>
        <Button className="pl-button" onPress={close}>{t("common", "cancel")}</Button>
        {box.canSave ? (
          <Button className="pl-button pl-button-primary" onPress={save} isDisabled={text.trim() === "" || box.isSaving}>{saveText}</Button>
        ) : null}
      </div>
    </div>
  );
}

/** Tooltips are drawn outside the box; pressing one is not a press outside. */
function isInTooltip(node: Node): boolean {
  return node instanceof Element && node.closest(".pl-tooltip") !== null;
}
