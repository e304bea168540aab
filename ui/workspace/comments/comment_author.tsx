// Who wrote a comment and when: the author's picture (or the first letter of the name in a
// circle), the name, and the time since the last change; hovering the time shows when the
// comment was created and, if it changed later, when it was updated.

import type { CommentNote } from "../../bridge/api";
import { formatDateTime } from "../../i18n/format";
import { formatRelativeTime } from "../../i18n/relative_time";
import { useLanguage, useT } from "../../i18n/use_t";

export function CommentAuthor({ note }: { note: CommentNote }) {
  const t = useT();
  const language = useLanguage();
  const changed = note.updatedAt ?? note.createdAt;
  const times = [`${t("editor", "comments.created")} ${formatDateTime(note.createdAt, language)}`];
  if (note.updatedAt !== undefined && note.updatedAt !== note.createdAt) {
    times.push(`${t("editor", "comments.updated")} ${formatDateTime(note.updatedAt, language)}`);
  }
  return (
    <div className="pl-comment-author">
      {note.createdByAvatar ? (
        <img className="pl-comment-avatar" src={note.createdByAvatar} alt="" />
      ) : (
        <span className="pl-comment-avatar pl-comment-initial" aria-hidden="true">{note.createdByName.slice(0, 1).toUpperCase()}</span>
      )}
      <span className="pl-comment-name" translate="no">{note.createdByName}</span>
      <time className="pl-comment-time" dateTime={new Date(changed).toISOString()} title={times.join("\n")}>
        {formatRelativeTime(changed, language, { addSuffix: true })}
      </time>
    </div>
  );
}
