// The rows under a script in the project tree: a group per kind of record the script has
// (scenes in document order, the others by name), each with the UI store list that says
// whether it is expanded and, for the first three, the list view it opens.

import type { EntitySummary, ScriptSummary } from "../../bridge/api";

export type EntityView = "scenes" | "characters" | "locations";

export type ChildGroup = "scenes" | "characters" | "locations" | "props";

export interface GroupRow {
  group: ChildGroup;
  /** UIStore list holding the scripts whose group is expanded. */
  openField: "openScenes" | "openCharacters" | "openLocations" | "openProps";
  /** The list view the group opens, if any. */
  view: EntityView | null;
  entries: { id: string; label: string }[];
}

const GROUPS: { group: ChildGroup; openField: GroupRow["openField"]; view: EntityView | null }[] = [
  { group: "scenes", openField: "openScenes", view: "scenes" },
  { group: "characters", openField: "openCharacters", view: "characters" },
  { group: "locations", openField: "openLocations", view: "locations" },
  { group: "props", openField: "openProps", view: null },
];

const capitalised = (text: string) => (text ? text[0].toLocaleUpperCase() + text.slice(1) : text);

function byName(entities: EntitySummary[], locale: string) {
  return [...entities].sort((a, b) => a.name.localeCompare(b.name, locale)).map((e) => ({ id: e.id, label: capitalised(e.name) }));
}

/** The script's groups that have at least one record. */
export function scriptGroups(script: ScriptSummary, locale: string): GroupRow[] {
  const entries: Record<ChildGroup, { id: string; label: string }[]> = {
    scenes: [...script.scenes].sort((a, b) => a.documentOrder - b.documentOrder).map((s) => ({ id: s.id, label: s.title.toLocaleUpperCase() })),
    characters: byName(script.characters, locale),
    locations: byName(script.locations, locale),
    props: byName(script.props, locale),
  };
  return GROUPS.filter(({ group }) => entries[group].length > 0).map((g) => ({ ...g, entries: entries[g.group] }));
}

export const groupKey = (group: ChildGroup, scriptId: string) => `${group}:${scriptId}`;
