// The store values that several views read, in one place: the projects of the tree, the open
// script and its project, and the lists and counts the core sorts and counts for the views
// (stores "ListsStore" and "TrashStore"). Each is one subscription per field it reads.

import type { EntityViewLists, FavoriteScript, PreviewLine, ProjectByName, ProjectSummary, ScriptSummary, TrashRow } from "../bridge/api";
import { useStoreField } from "./use_store_field";

const listOr = <T,>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);
const countOr = (value: unknown): number => (typeof value === "number" ? value : 0);

/** Every project of the tree, private section first. */
export function useAllProjects(): ProjectSummary[] {
  const privateProjects = useStoreField<ProjectSummary[]>("ProjectsStore", "privateProjects");
  const publicProjects = useStoreField<ProjectSummary[]>("ProjectsStore", "publicProjects");
  return [...listOr<ProjectSummary>(privateProjects), ...listOr<ProjectSummary>(publicProjects)];
}

/** ScriptStore `activeScript`: the open script's tree summary. */
export interface ActiveScript {
  id?: string;
  title?: string;
}

/** The open script, or null when none is. */
export function useActiveScript(): ActiveScript | null {
  const script = useStoreField<ActiveScript | null>("ScriptStore", "activeScript");
  const id = useStoreField<string | null>("ScriptStore", "activeScriptId");
  return id != null && script ? script : null;
}

/** The project whose scripts hold `scriptId`. */
export function projectOf(projects: ProjectSummary[], scriptId: string | undefined): ProjectSummary | null {
  return projects.find((p) => p.scripts.some((s) => s.id === scriptId)) ?? null;
}

/** The project of the open script, or null. */
export function useActiveScriptProject(): ProjectSummary | null {
  return projectOf(useAllProjects(), useActiveScript()?.id);
}

/** Every project by name, its scripts' ids by title (the dialog's chooser, the project view). */
export function useProjectsByName(): ProjectByName[] {
  return listOr<ProjectByName>(useStoreField("ListsStore", "projectsByName"));
}

/** The project's scripts in the order the core gave their ids (the tree's summaries, looked up). */
export function scriptsInOrder(project: ProjectSummary | null, ids: string[]): ScriptSummary[] {
  const byId = new Map((project?.scripts ?? []).map((s) => [s.id, s]));
  return ids.map((id) => byId.get(id)).filter((s): s is ScriptSummary => s !== undefined);
}

export function useFavoriteScripts(): FavoriteScript[] {
  return listOr<FavoriteScript>(useStoreField("ListsStore", "favoriteScripts"));
}

export function useFavoriteCount(): number {
  return countOr(useStoreField("ListsStore", "favoriteCount"));
}

/** The lists of the script the list view shows, or null until the core has read them. */
export function useEntityViewLists(scriptId: string | null): EntityViewLists | null {
  const lists = useStoreField<EntityViewLists | null>("ListsStore", "entityViewLists");
  return lists && scriptId && lists.scriptId === scriptId ? lists : null;
}

export function useTrashRows(): TrashRow[] {
  return listOr<TrashRow>(useStoreField("TrashStore", "trashRows"));
}

export function useTrashCount(): number {
  return countOr(useStoreField("TrashStore", "trashCount"));
}

export function useTrashPreview(): PreviewLine[] {
  return listOr<PreviewLine>(useStoreField("TrashStore", "trashedScriptPreview"));
}
