// What a drop in the project tree does: a pure function from the dragged node, the node under
// the pointer and the drop position to one tree operation (or none).

import type { ProjectSummary } from "../../bridge/api";

export type DropPosition = "before" | "after" | "on";

/** Keys of the tree's rows: "project:<id>", "script:<id>", and the children of a script. */
export type NodeKey = string;

export const projectKey = (id: string): NodeKey => `project:${id}`;
export const scriptKey = (id: string): NodeKey => `script:${id}`;

export type TreeMove =
  | { kind: "reorderProject"; projectId: string; newIndex: number }
  | { kind: "reorderScript"; scriptId: string; projectId: string; newIndex: number }
  | { kind: "moveScript"; scriptId: string; fromProjectId: string; toProjectId: string; index: number };

type Located = { kind: "project"; projectIndex: number } | { kind: "script"; projectIndex: number; scriptIndex: number };

function locate(projects: ProjectSummary[], key: NodeKey): Located | null {
  const [kind, ...rest] = key.split(":");
  const id = rest.join(":");
  if (kind === "project") {
    const projectIndex = projects.findIndex((p) => p.id === id);
    return projectIndex < 0 ? null : { kind, projectIndex };
  }
  if (kind === "script") {
    for (let projectIndex = 0; projectIndex < projects.length; projectIndex++) {
      const scriptIndex = projects[projectIndex].scripts.findIndex((s) => s.id === id);
      if (scriptIndex >= 0) return { kind, projectIndex, scriptIndex };
    }
  }
  return null;
}

/** The index the moved item takes in its own list when dropped at `target` of that list. */
function indexInSameList(from: number, target: number, position: DropPosition): number {
  if (position === "on") return target;
  const slot = position === "before" ? target : target + 1;
  return slot > from ? slot - 1 : slot;
}

export function treeMove(projects: ProjectSummary[], dragged: NodeKey, target: NodeKey, position: DropPosition): TreeMove | null {
  if (dragged === target) return null;
  const from = locate(projects, dragged);
  const to = locate(projects, target);
  if (!from || !to) return null;
  if (from.kind === "project") {
    if (to.kind !== "project") return null;
    const newIndex = indexInSameList(from.projectIndex, to.projectIndex, position);
    if (newIndex === from.projectIndex) return null;
    return { kind: "reorderProject", projectId: projects[from.projectIndex].id, newIndex };
  }
  const project = projects[from.projectIndex];
  const scriptId = project.scripts[from.scriptIndex].id;
  if (to.kind === "project") {
    if (position !== "on" || to.projectIndex === from.projectIndex) return null;
    const destination = projects[to.projectIndex];
    return { kind: "moveScript", scriptId, fromProjectId: project.id, toProjectId: destination.id, index: destination.scripts.length };
  }
  if (to.projectIndex !== from.projectIndex) return null;
  const newIndex = indexInSameList(from.scriptIndex, to.scriptIndex, position);
  if (newIndex === from.scriptIndex) return null;
  return { kind: "reorderScript", scriptId, projectId: project.id, newIndex };
}

const kindOf = (key: NodeKey) => key.slice(0, key.indexOf(":"));

/**
 * Whether dropping `dragged` at `target` moves anything. The keyboard offers only gaps between
 * rows of the dragged kind and rows of another kind to drop onto.
 */
export function canDropAt(projects: ProjectSummary[], dragged: NodeKey, target: NodeKey, position: DropPosition, keyboard: boolean): boolean {
  if (keyboard && (position === "on") === (kindOf(dragged) === kindOf(target))) return false;
  return treeMove(projects, dragged, target, position) !== null;
}

/** The projects as they are once `move` is done: the tree shows this until the core's answer. */
export function applyMove(projects: ProjectSummary[], move: TreeMove): ProjectSummary[] {
  const moved = <T>(list: T[], from: number, to: number) => {
    const out = [...list];
    const [item] = out.splice(from, 1);
    out.splice(to, 0, item);
    return out;
  };
  if (move.kind === "reorderProject") {
    const from = projects.findIndex((p) => p.id === move.projectId);
    return from < 0 ? projects : moved(projects, from, Math.min(move.newIndex, projects.length - 1));
  }
  if (move.kind === "reorderScript") {
    return projects.map((p) => {
      if (p.id !== move.projectId) return p;
      const from = p.scripts.findIndex((s) => s.id === move.scriptId);
      return from < 0 ? p : { ...p, scripts: moved(p.scripts, from, Math.min(move.newIndex, p.scripts.length - 1)) };
    });
  }
  const script = projects.find((p) => p.id === move.fromProjectId)?.scripts.find((s) => s.id === move.scriptId);
  if (!script) return projects;
  return projects.map((p) => {
    if (p.id === move.fromProjectId) return { ...p, scripts: p.scripts.filter((s) => s.id !== move.scriptId) };
    if (p.id !== move.toProjectId) return p;
    const scripts = [...p.scripts];
    scripts.splice(Math.min(move.index, scripts.length), 0, script);
    return { ...p, scripts };
  });
}
