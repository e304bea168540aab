// Inline comments over the editor: the "Add comment" button beside the hovered block and the
// preview card of a resting mark (both only in commenting mode and while the box is closed), the
// comment box while it is open, and the clicks on marks. The editor's pointer tracking reports
// what is hovered; every decision (which comment opens, where the box goes) is the core's.

import { MessageSquarePlus } from "lucide-react";
import { useEffect, useState } from "react";
import { Button } from "react-aria-components";
import type { CommentNote, FloatingCommentInput, WindowSize } from "../../bridge/api";
import type { CommentPointerState } from "../../editor/comment_pointer";
import { useT } from "../../i18n/use_t";
import { useServices } from "../services";
import { Tip } from "../tooltip";
import { useStoreField } from "../use_store_field";
import { CommentBox } from "./comment_box";
import { CommentPreview } from "./comment_preview";

const BUTTON_OFFSET_PX = 24;
const WINDOW_EDGE_PX = 8;
const BUTTON_HALF_HEIGHT_PX = 14;

function windowSize(): WindowSize {
  return { width: window.innerWidth, height: window.innerHeight };
}

export function CommentLayer() {
  const t = useT();
  const { api, island } = useServices();
  const pointer = island.controller.comments;
  const commenting = useStoreField<boolean>("UIStore", "commentingModeEnabled") === true;
  const box = useStoreField<FloatingCommentInput>("ScriptStore", "floatingCommentInput");
  const notes = useStoreField<CommentNote[]>("ScriptStore", "notes") ?? [];
  const [hover, setHover] = useState<CommentPointerState>(pointer.current);
  const open = box?.isOpen === true;

  useEffect(() => pointer.subscribe(setHover), [pointer]);
  useEffect(() => pointer.setEnabled(commenting), [pointer, commenting]);
  useEffect(() => pointer.setBoxOpen(open), [pointer, open]);
  useEffect(() => {
    pointer.onMarkClick = (mark) => void api.commentsOpenForMark(mark.markId, { x: mark.rect.left, y: mark.rect.bottom }, windowSize());
    return () => {
      pointer.onMarkClick = null;
    };
  }, [pointer, api]);

  const block = commenting && !open ? hover.block : null;
  const restingNote = commenting && !open && hover.mark ? notes.find((n) => n.inlineMarkId === hover.mark!.markId) ?? null : null;
  const editing = open && box?.editingNoteId ? notes.find((n) => n.id === box.editingNoteId) ?? null : null;

  const addComment = async () => {
    if (!block) return;
    const { opened } = await api.commentsOpenForBlock(block.key, { x: block.rect.left, y: block.rect.bottom },
      block.firstMark ? { x: block.firstMark.left, y: block.firstMark.bottom } : null, windowSize());
    if (opened) pointer.shade(block.key);
  };

  return (
    <>
      {block ? (
        <div className="pl-comment-add-slot" style={{
          left: Math.max(WINDOW_EDGE_PX, block.rect.left - BUTTON_OFFSET_PX),
          top: (block.rect.top + block.rect.bottom) / 2 - BUTTON_HALF_HEIGHT_PX,
        }} onPointerEnter={() => pointer.keep("button", true)} onPointerLeave={() => pointer.keep("button", false)}>
          <Tip tooltip={t("editor", "comments.addComment")} binding={null}>
            <Button className="pl-icon-button pl-comment-add" aria-label={t("editor", "comments.addComment")} onPress={() => void addComment()}>
              <MessageSquarePlus size={14} aria-hidden="true" />
            </Button>
          </Tip>
        </div>
      ) : null}
      {restingNote && hover.mark ? <CommentPreview note={restingNote} mark={hover.mark.rect} onPointerInside={(inside) => pointer.keep("card", inside)} /> : null}
      {/* Each opening mounts a new box, so its text starts from the comment it shows. */}
      {open && box ? <CommentBox key={`${box.editingNoteId ?? "new"}@${box.position?.x},${box.position?.y}`} box={box} note={editing} /> : null}
    </>
  );
}
