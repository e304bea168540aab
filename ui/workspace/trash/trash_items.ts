// The trash list's rows: every trashed script, those of trashed projects under their project's
// name and the others under the name their record kept, newest deletion first.

import type { TrashedProject, TrashedScript } from "../../bridge/api";

export interface TrashRow {
  id: string;
  title: string;
  projectName: string;
  deletedAt: number;
}

export function trashRows(projects: TrashedProject[], scripts: TrashedScript[], unknownProject: string): TrashRow[] {
  const rows: TrashRow[] = [
    ...projects.flatMap((p) => p.scripts.map((s) => ({ id: s.id, title: s.title, projectName: p.name, deletedAt: s.deletedAt || p.deletedAt }))),
    ...scripts.map((s) => ({ id: s.id, title: s.title, projectName: s.projectName || unknownProject, deletedAt: s.deletedAt })),
  ];
  return rows.sort((a, b) => b.deletedAt - a.deletedAt);
}

/** The lines of a stored document for the read-only preview: one per top-level block. */
export function documentLines(content: unknown): string[] {
  let doc: unknown = content;
  if (typeof content === "string") {
    try {
      doc = JSON.parse(content);
    } catch {
      return content.split("\n");
    }
  }
  const blocks = Array.isArray(doc) ? doc : (doc as { children?: unknown[] } | null)?.children;
  if (!Array.isArray(blocks)) return [];
  const textOf = (node: unknown): string => {
    const n = node as { text?: unknown; children?: unknown[] } | null;
    if (!n || typeof n !== "object") return "";
    if (typeof n.text === "string") return n.text;
    return Array.isArray(n.children) ? n.children.map(textOf).join("") : "";
  };
  return blocks.map(textOf);
}
