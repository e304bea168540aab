// The rows under a script in the project tree: a group per kind of record the script has, in
// the order the core sends (scenes in document order, the others by name), each with its count
// and, for the first three, the list view it opens. The groups and their
// counts come with the script's summary; their entries only once the core has read the script's
// lists (while it is expanded).

import type { EntitySummary, ScriptChildren, ScriptSummary } from "../../bridge/api";

export type EntityView = "scenes" | "characters" | "locations";

export type ChildGroup = "scenes" | "characters" | "locations" | "props";

export interface GroupRow {
  group: ChildGroup;
  /** The list view the group opens, if any. */
  view: EntityView | null;
  count: number;
  /** Empty until the script's lists are read. */
  entries: { id: string; label: string }[];
}

type CountField = "sceneCount" | "characterCount" | "locationCount" | "propCount";

const GROUPS: { group: ChildGroup; view: EntityView | null; count: CountField }[] = [
  { group: "scenes", view: "scenes", count: "sceneCount" },
  { group: "characters", view: "characters", count: "characterCount" },
  { group: "locations", view: "locations", count: "locationCount" },
  { group: "props", view: null, count: "propCount" },
];

const capitalised = (text: string) => (text ? text[0].toLocaleUpperCase() + text.slice(1) : text);

const named = (entities: EntitySummary[]) => entities.map((e) => ({ id: e.id, label: capitalised(e.name) }));

/** The script's groups that have at least one record. */
export function scriptGroups(script: ScriptSummary, children: ScriptChildren | null | undefined): GroupRow[] {
  const entries: Record<ChildGroup, { id: string; label: string }[]> = children ? {
    scenes: children.scenes.map((s) => ({ id: s.id, label: s.title.toLocaleUpperCase() })),
    characters: named(children.characters),
    locations: named(children.locations),
    props: named(children.props),
  } : { scenes: [], characters: [], locations: [], props: [] };
  return GROUPS.filter((g) => (script[g.count] ?? 0) > 0)
    .map(({ count, ...g }) => ({ ...g, count: script[count], entries: entries[g.group] }));
}

export const groupKey = (group: ChildGroup, scriptId: string) => `${group}:${scriptId}`;
