// The Private section of the project tree: projects, their scripts and each script's groups of
// scenes, characters, locations and props. Expansion lives in the UI store; choosing a script
// opens it; projects and scripts are dragged (pointer or keyboard) to reorder or move them: the
// core says where a drag can drop and makes the move, and the tree says what happened through
// its live region.
// Only the rows under expanded nodes are made: a large workspace has thousands of scripts and
// hundreds of thousands of scenes, and the core reads a script's lists only while it is expanded.

import { ChevronRight, LoaderCircle } from "lucide-react";
import { memo, useMemo, useRef } from "react";
import { Button, Disclosure, DisclosurePanel, Heading } from "react-aria-components";
import type { Api, ProjectSummary, ScriptChildren, TreeMoveResult } from "../../bridge/api";
import { fillIn } from "../../i18n/catalogue";
import { formatNumber } from "../../i18n/format";
import { useT } from "../../i18n/use_t";
import { useAnnouncer } from "../live_announcer";
import { useServices } from "../services";
import { useStoreField } from "../use_store_field";
import { FavoriteStar, TreeItemMenu } from "./tree_item_menu";
import { projectKey, type NodeKey } from "./tree_keys";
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

/** A row's actions, drawn again only when what they act on changes (not when the row moves).
 * Until the row is first hovered or focused only a favourite's star is made. */
const RowActions = memo(function RowActions({ kind, id, name, projectId, isFavorite, armed }: {
  kind: "project" | "script"; id: string; name: string; projectId: string; isFavorite: boolean; armed: boolean;
}) {
  if (!armed) return isFavorite ? <FavoriteStar scriptId={id} projectId={projectId} isFavorite /> : null;
  return <TreeItemMenu target={kind === "project" ? { kind, id, name } : { kind, id, name, projectId, isFavorite }} />;
});

function actionsOf(row: TreeRowData, armed: boolean) {
  if (row.kind !== "project" && row.kind !== "script") return null;
  return <RowActions kind={row.kind} id={row.id} name={row.label} projectId={row.projectId} isFavorite={row.isFavorite} armed={armed} />;
}

function useTreeTexts(): TreeTexts {
  const t = useT();
  return useMemo(() => {
    const text = (path: string, values: Record<string, string>) => fillIn(t("mainSidebar", `tree.${path}`), values);
    const announce = (path: string, item: string) => fillIn(t("projectTree", `announce.${path}`), { item });
    return {
      expand: t("mainSidebar", "tree.expand"),
      collapse: t("mainSidebar", "tree.collapse"),
      drag: (item) => text("drag", { item }),
      before: (item) => text("insertBefore", { item }),
      between: (before, after) => text("insertBetween", { before, after }),
      after: (item) => text("insertAfter", { item }),
      on: (item) => text("dropOn", { item }),
      withCount: (label, count) => fillIn(t("projectTree", "labelWithCount"), { label, count: formatNumber(count) }),
      dragStarted: (item) => announce("dragStarted", item),
      cancelled: (item) => announce("cancelled", item),
      noPlaces: (item) => announce("noPlaces", item),
    };
  }, [t]);
}

/** What the live region says of the core's answer to a drop. */
function moveAnnouncement(t: (group: string, path: string) => string, item: string, answer: TreeMoveResult | null, projects: ProjectSummary[]) {
  const say = (path: string, values: Record<string, string> = {}) => fillIn(t("projectTree", `announce.${path}`), { item, ...values });
  if (!answer) return say("failed");
  if (!answer.moved) return say("notMoved");
  const place = { position: formatNumber(answer.index + 1), count: formatNumber(answer.count) };
  const project = answer.parentId === null ? null : projects.find((p) => p.id === answer.parentId);
  return project ? say("movedInProject", { ...place, project: project.name }) : say("movedInSection", place);
}

function ProjectsTree({ projects }: { projects: ProjectSummary[] }) {
  const t = useT();
  const { api } = useServices();
  const openLists = useOpenLists();
  const expanded = useMemo(() => new Set(OPEN_LISTS.flatMap((field) => openLists[field].map((id) => `${KEY_PREFIX[field]}:${id}`))),
    OPEN_LISTS.map((field) => openLists[field]));
  const children = useStoreField<Record<string, ScriptChildren>>("ProjectsStore", "scriptChildren");
  const activeScriptId = useStoreField<string | null>("ProjectsStore", "activeItemId") ?? null;
  const rows = useMemo(() => treeRows({
    projects, expanded, children: children && typeof children === "object" ? children : {}, activeScriptId,
    groupLabel: (group) => t("mainSidebar", `scriptChildren.${group}`),
  }), [projects, expanded, children, activeScriptId, t]);
  const texts = useTreeTexts();
  const { announce, region } = useAnnouncer();
  const current = useRef({ projects, rows });
  current.current = { projects, rows };
  const drop = async (dragged: NodeKey, target: NodeKey, position: "before" | "after" | "on"): Promise<NodeKey | null> => {
    const item = current.current.rows.find((r) => r.key === dragged)?.label ?? "";
    let answer: TreeMoveResult | null = null;
    try {
      answer = await api.projectsMoveTreeNode(dragged, target, position);
    } catch (error) {
      console.error("[Tree] Move failed:", error);
    }
    announce(moveAnnouncement(t, item, answer, current.current.projects));
    return answer?.moved && answer.parentId ? projectKey(answer.parentId) : null;
  };
  return (
    <>
      <TreeGrid label={t("mainSidebar", "privateSection")} rows={rows} texts={texts} renderActions={actionsOf} announce={announce}
        onToggle={(row) => toggleExpansion(api, row.key)}
        onAction={(row) => {
          if (row.kind === "project") void api.uiNavigateToProject(row.id);
          else if (row.kind === "script") void api.scriptOpen(row.id).catch((error: unknown) => console.error("[Tree] Opening the script failed:", error));
          else if (row.view) void api.uiNavigateToEntityViewer(row.view, row.scriptId);
        }}
        dropPlaces={(dragged, keyboard) => api.projectsDropTargets(dragged, keyboard)}
        onDrop={drop} />
      {region}
    </>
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
