// The preview card of a comment mark the pointer rests on: above the mark (its bottom 8 px above
// the mark's top), its left edge at the mark's but at most the window's width minus 320 px; the
// author, the time and the text with its line breaks. It stays while the pointer is on the mark
// or on the card.

import type { CommentNote } from "../../bridge/api";
import type { Box } from "../../editor/comment_pointer";
import { fillIn } from "../../i18n/catalogue";
import { useT } from "../../i18n/use_t";
import { CommentAuthor } from "./comment_author";

const CARD_GAP_PX = 8;
const CARD_RIGHT_RESERVE_PX = 320;

export function CommentPreview({ note, mark, onPointerInside }: { note: CommentNote; mark: Box; onPointerInside: (inside: boolean) => void }) {
  const t = useT();
  const style = {
    left: Math.min(mark.left, window.innerWidth - CARD_RIGHT_RESERVE_PX),
    bottom: window.innerHeight - (mark.top - CARD_GAP_PX),
  };
  return (
    <div className="pl-comment-card" role="note" aria-label={fillIn(t("editor", "comments.previewLabel"), { name: note.createdByName })} style={style}
      onPointerEnter={() => onPointerInside(true)} onPointerLeave={() => onPointerInside(false)}>
      <CommentAuthor note={note} />
      <p className="pl-comment-card-text">{note.content}</p>
    </div>
  );
}
