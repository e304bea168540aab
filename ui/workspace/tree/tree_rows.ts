// The project tree as the flat list of rows it shows: projects, the scripts of open projects,
// the groups of open scripts whose lists are read, and the entries of open groups. Each row
// carries everything its view draws, so a row is drawn again only when one of its fields changed.

import type { ProjectSummary, ScriptChildren } from "../../bridge/api";
import { projectKey, scriptKey, type NodeKey } from "./tree_keys";
import { groupKey, scriptGroups, type ChildGroup, type EntityView } from "./tree_nodes";

export interface TreeRowData {
  key: NodeKey;
  level: number;
  label: string;
  kind: "project" | "script" | "group" | "entry";
  parentKey: NodeKey | null;
  /** 1-based place among the rows of the same parent, and how many there are. */
  posinset: number;
  setsize: number;
  expandable: boolean;
  expanded: boolean;
  badge: number;
  draggable: boolean;
  /** The open script's row. */
  active: boolean;
  /** For project and script rows: the ids the row's actions need. */
  id: string;
  projectId: string;
  isFavorite: boolean;
  /** For group and entry rows: the list view they open (if any) and its script. */
  view: EntityView | null;
  scriptId: string;
}

export interface TreeInput {
  projects: ProjectSummary[];
  /** Keys of the expanded nodes ("project:<id>", "script:<id>", "<group>:<scriptId>"). */
  expanded: ReadonlySet<string>;
  children: Record<string, ScriptChildren | undefined>;
  activeScriptId: string | null;
  groupLabel: (group: ChildGroup) => string;
}

const base = { badge: 0, draggable: false, active: false, id: "", projectId: "", isFavorite: false, view: null, scriptId: "" };

export function treeRows({ projects, expanded, children, activeScriptId, groupLabel }: TreeInput): TreeRowData[] {
  const rows: TreeRowData[] = [];
  projects.forEach((project, p) => {
    const pKey = projectKey(project.id);
    const pOpen = expanded.has(pKey) && project.scripts.length > 0;
    rows.push({ ...base, key: pKey, level: 1, label: project.name, kind: "project", parentKey: null, posinset: p + 1, setsize: projects.length,
      expandable: project.scripts.length > 0, expanded: pOpen, draggable: true, id: project.id, projectId: project.id });
    if (!pOpen) return;
    project.scripts.forEach((script, s) => {
      const sKey = scriptKey(script.id);
      const loaded = children[script.id];
      const groups = scriptGroups(script, loaded);
      const sOpen = expanded.has(sKey) && groups.length > 0;
      rows.push({ ...base, key: sKey, level: 2, label: script.title, kind: "script", parentKey: pKey, posinset: s + 1, setsize: project.scripts.length,
        expandable: groups.length > 0, expanded: sOpen, draggable: true, active: script.id === activeScriptId,
        id: script.id, projectId: project.id, isFavorite: script.isFavorite === true });
      // The groups are listed once the core has read the script's lists.
      if (!sOpen || !loaded) return;
      groups.forEach((group, g) => {
        const gKey = groupKey(group.group, script.id);
        const gOpen = expanded.has(gKey);
        rows.push({ ...base, key: gKey, level: 3, label: groupLabel(group.group), kind: "group", parentKey: sKey, posinset: g + 1, setsize: groups.length,
          expandable: true, expanded: gOpen, badge: group.count, view: group.view, scriptId: script.id });
        if (!gOpen) return;
        group.entries.forEach((entry, e) => {
          rows.push({ ...base, key: `${group.group}-entry:${entry.id}`, level: 4, label: entry.label, kind: "entry", parentKey: gKey,
            posinset: e + 1, setsize: group.entries.length, expandable: false, expanded: false, view: group.view, scriptId: script.id });
        });
      });
    });
  });
  return rows;
}

/** Whether two rows draw the same. */
export function sameRow(a: TreeRowData, b: TreeRowData): boolean {
  if (a === b) return true;
  for (const field of Object.keys(a) as (keyof TreeRowData)[]) if (a[field] !== b[field]) return false;
  return true;
}

/** Where the focus goes when the row of `key` is deleted, best first: the rows after it that are
 * not its own children (which leave with it), then the rows before it, nearest first. */
export function placesAfterRemoval(rows: TreeRowData[], key: NodeKey): NodeKey[] {
  const at = rows.findIndex((r) => r.key === key);
  if (at < 0) return [];
  let next = at + 1;
  while (next < rows.length && rows[next].level > rows[at].level) next++;
  return [...rows.slice(next), ...rows.slice(0, at).reverse()].map((r) => r.key);
}
