// The Private section of the project tree: projects, their scripts and each script's groups of
// scenes, characters, locations and props. Expansion lives in the UI store; choosing a script
// opens it; projects and scripts are dragged (pointer or keyboard) to reorder or move them.
// Only the rows under expanded nodes are made: a large workspace has thousands of scripts and
// hundreds of thousands of scenes, and the core reads a script's lists only while it is expanded.

import { ChevronRight, LoaderCircle } from "lucide-react";
import { memo, useCallback, useMemo, useRef, useState } from "react";
import { Button, Disclosure, DisclosurePanel, Heading } from "react-aria-components";
import type { Api, ProjectSummary, ScriptChildren } from "../../bridge/api";
import { languageInfo } from "../../i18n/languages";
import { useLanguage, useT } from "../../i18n/use_t";
import { useServices } from "../services";
import { useStoreField } from "../use_store_field";
import { FavoriteStar, TreeItemMenu } from "./tree_item_menu";
import { applyMove, canDropAt, treeMove, type TreeMove } from "./tree_drops";
import { TreeGrid, type TreeTexts } from "./tree_grid";
import { treeRows, type TreeRowData } from "./tree_rows";

const OPEN_LISTS = ["openProjects", "openScripts", "openScenes", "openCharacters", "openLocations", "openProps"] as const;
type OpenList = (typeof OPEN_LISTS)[number];
const KEY_PREFIX: Record<OpenList, string> = {
  openProjects: "project", openScripts: "script", openScenes: "scenes", openCharacters: "characters", openLocations: "locations", openProps: "props",
};

function useOpenLists(): Record<OpenList, string[]> {
  const lists = {} as Record<OpenList, string[]>;
  for (const field of OPEN_LISTS) {
    // eslint-disable-next-line react-hooks/rules-of-hooks -- a fixed list of fields
    const value = useStoreField<string[]>("UIStore", field);
    lists[field] = Array.isArray(value) ? value : [];
  }
  return lists;
}

/** Opens or closes one kind of tree node in the UI store. */
interface ToggleNode {
  (id: string): Promise<null>;
}

function toggleExpansion(api: Api, key: string) {
  const [prefix, ...rest] = key.split(":");
  const id = rest.join(":");
  const toggles: Record<string, ToggleNode> = {
    project: (v) => api.uiToggleProject(v), script: (v) => api.uiToggleScript(v), scenes: (v) => api.uiToggleScenes(v),
    characters: (v) => api.uiToggleCharacters(v), locations: (v) => api.uiToggleLocations(v), props: (v) => api.uiToggleProps(v),
  };
  void toggles[prefix]?.(id);
}

function runMove(api: Api, move: TreeMove): Promise<unknown> {
  const done =
    move.kind === "reorderProject" ? api.projectsReorderProject(move.projectId, move.newIndex, true)
    : move.kind === "reorderScript" ? api.projectsReorderScript(move.scriptId, move.projectId, move.newIndex)
    : api.projectsMoveScriptBetweenProjects(move.scriptId, move.fromProjectId, move.toProjectId, move.index);
  return done.catch((error: unknown) => console.error("[Tree] Move failed:", error));
}

/**
 * The projects the tree shows: the store's, or, from a drop until the core has answered it, the
 * store's with the move done (the answer comes after the store's change, which then shows).
 */
function useMovedProjects(projects: ProjectSummary[]) {
  const [moved, setMoved] = useState<{ base: ProjectSummary[]; shown: ProjectSummary[] } | null>(null);
  const shown = moved && moved.base === projects ? moved.shown : projects;
  const move = useCallback((api: Api, change: TreeMove) => {
    const mine = { base: projects, shown: applyMove(shown, change) };
    setMoved(mine);
    void runMove(api, change).then(() => setMoved((now) => (now === mine ? null : now)));
  }, [projects, shown]);
  return { shown, move };
}

/** A row's actions, drawn again only when what they act on changes (not when the row moves). */
const RowActions = memo(function RowActions({ kind, id, name, projectId, isFavorite, armed }: {
  kind: "project" | "script"; id: string; name: string; projectId: string; isFavorite: boolean; armed: boolean;
}) {
  if (!armed) return isFavorite ? <span className="pl-tree-actions"><FavoriteStar scriptId={id} projectId={projectId} isFavorite /></span> : null;
  return <TreeItemMenu target={kind === "project" ? { kind, id, name } : { kind, id, name, projectId, isFavorite }} />;
});

function actionsOf(row: TreeRowData, armed: boolean) {
  if (row.kind !== "project" && row.kind !== "script") return null;
  return <RowActions kind={row.kind} id={row.id} name={row.label} projectId={row.projectId} isFavorite={row.isFavorite} armed={armed} />;
}

function useTreeTexts(): TreeTexts {
  const t = useT();
  return useMemo(() => {
    const text = (path: string, values: Record<string, string>) =>
      t("mainSidebar", `tree.${path}`).replace(/\{(\w+)\}/g, (whole, name: string) => values[name] ?? whole);
    return {
      expand: t("mainSidebar", "tree.expand"),
      collapse: t("mainSidebar", "tree.collapse"),
      drag: (item) => text("drag", { item }),
      before: (item) => text("insertBefore", { item }),
      between: (before, after) => text("insertBetween", { before, after }),
      after: (item) => text("insertAfter", { item }),
      on: (item) => text("dropOn", { item }),
    };
  }, [t]);
}

function ProjectsTree({ projects }: { projects: ProjectSummary[] }) {
  const t = useT();
  const { api } = useServices();
  const locale = languageInfo(useLanguage()).locale;
  const openLists = useOpenLists();
  const expanded = useMemo(() => new Set(OPEN_LISTS.flatMap((field) => openLists[field].map((id) => `${KEY_PREFIX[field]}:${id}`))),
    OPEN_LISTS.map((field) => openLists[field]));
  const children = useStoreField<Record<string, ScriptChildren>>("ProjectsStore", "scriptChildren");
  const activeScriptId = useStoreField<string | null>("ProjectsStore", "activeItemId") ?? null;
  const { shown, move } = useMovedProjects(projects);
  const rows = useMemo(() => treeRows({
    projects: shown, expanded, children: children && typeof children === "object" ? children : {}, activeScriptId, locale,
    groupLabel: (group) => t("mainSidebar", `scriptChildren.${group}`),
  }), [shown, expanded, children, activeScriptId, locale, t]);
  const texts = useTreeTexts();
  const current = useRef(shown);
  current.current = shown;
  return (
    <TreeGrid label={t("mainSidebar", "privateSection")} rows={rows} texts={texts} renderActions={actionsOf}
      onToggle={(row) => toggleExpansion(api, row.key)}
      onAction={(row) => {
        if (row.kind === "project") void api.uiNavigateToProject(row.id);
        else if (row.kind === "script") void api.scriptOpen(row.id).catch((error: unknown) => console.error("[Tree] Opening the script failed:", error));
        else if (row.view) void api.uiNavigateToEntityViewer(row.view, row.scriptId);
      }}
      canDrop={(dragged, target, position, keyboard) => canDropAt(current.current, dragged, target, position, keyboard)}
      onDrop={(dragged, target, position) => {
        const change = treeMove(current.current, dragged, target, position);
        if (change) move(api, change);
      }} />
  );
}

export function PrivateSection() {
  const t = useT();
  const { api } = useServices();
  const loading = useStoreField<boolean>("ProjectsStore", "isLoadingProjects") === true;
  const projects = useStoreField<ProjectSummary[]>("ProjectsStore", "privateProjects");
  const open = useStoreField<boolean>("UIStore", "privateOpen") !== false;
  // While loading, the spinner takes the tree's place; the tree stays made (hidden), so that a
  // reload does not make every row again.
  return (
    <>
      {loading ? <div className="pl-tree-loading"><LoaderCircle className="pl-spin" size={20} aria-label={t("common", "loading")} /></div> : null}
      <Disclosure isExpanded={open} onExpandedChange={(value) => void api.uiSetPrivateOpen(value)} className="pl-tree-section" hidden={loading}>
      <Heading className="pl-tree-section-heading">
        <Button slot="trigger" className="pl-tree-section-button">
          <ChevronRight size={14} aria-hidden="true" className={open ? "pl-rotated" : ""} />
          {t("mainSidebar", "privateSection")}
        </Button>
      </Heading>
        <DisclosurePanel className="pl-tree-panel">
          <ProjectsTree projects={Array.isArray(projects) ? projects : []} />
        </DisclosurePanel>
      </Disclosure>
    </>
  );
}
