// The Private section of the project tree: projects, their scripts and each script's groups of
// scenes, characters, locations and props. Expansion lives in the UI store; choosing a script
// opens it; projects and scripts are dragged (pointer or keyboard) to reorder or move them.
// Only the rows under expanded nodes are made: a large workspace has thousands of scripts and
// hundreds of thousands of scenes, and the core reads a script's lists only while it is expanded.

import { ChevronRight, FileText, Folder, GripVertical, LoaderCircle } from "lucide-react";
import { memo, useMemo, useRef, type ReactNode } from "react";
import { Button, Disclosure, DisclosurePanel, Heading, ListLayout, Tree, TreeItem, TreeItemContent, useDragAndDrop, Virtualizer, type Key } from "react-aria-components";
import type { Api, ProjectSummary, ScriptChildren, ScriptSummary } from "../../bridge/api";
import { languageInfo } from "../../i18n/languages";
import { useLanguage, useT } from "../../i18n/use_t";
import { useServices } from "../services";
import { useStoreField } from "../use_store_field";
import { openScript } from "./open_script";
import { TreeItemMenu } from "./tree_item_menu";
import { groupKey, scriptGroups, type GroupRow } from "./tree_nodes";
import { projectKey, scriptKey, treeMove, type TreeMove } from "./tree_drops";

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

function runMove(api: Api, move: TreeMove) {
  const done =
    move.kind === "reorderProject" ? api.projectsReorderProject(move.projectId, move.newIndex, true)
    : move.kind === "reorderScript" ? api.projectsReorderScript(move.scriptId, move.projectId, move.newIndex)
    : api.projectsMoveScriptBetweenProjects(move.scriptId, move.fromProjectId, move.toProjectId, move.index);
  done.catch((error: unknown) => console.error("[Tree] Move failed:", error));
}

function Row({ label, icon, badge, draggable, menu }: { label: string; icon: ReactNode; badge?: number; draggable?: boolean; menu?: ReactNode }) {
  return (
    <TreeItemContent>
      {({ hasChildItems, isExpanded }) => (
        <div className="pl-tree-row">
          {draggable ? <Button slot="drag" className="pl-tree-drag"><GripVertical size={12} aria-hidden="true" /></Button> : null}
          {hasChildItems ? (
            <Button slot="chevron" className="pl-tree-chevron"><ChevronRight size={14} aria-hidden="true" className={isExpanded ? "pl-rotated" : ""} /></Button>
          ) : <span className="pl-tree-chevron" />}
          {icon}
          <span className="pl-tree-label" translate="no">{label}</span>
          {badge ? <span className="pl-badge">{badge}</span> : null}
          {menu}
        </div>
      )}
    </TreeItemContent>
  );
}

/** Which nodes are expanded, and the lists read for expanded scripts. */
interface TreeState {
  expanded: Set<string>;
  children: Record<string, ScriptChildren>;
}

function GroupItem({ script, row, state }: { script: ScriptSummary; row: GroupRow; state: TreeState }) {
  const t = useT();
  const { api } = useServices();
  const label = t("mainSidebar", `scriptChildren.${row.group}`);
  const key = groupKey(row.group, script.id);
  const open = row.view ? () => void api.uiNavigateToEntityViewer(row.view!, script.id) : undefined;
  return (
    <TreeItem id={key} textValue={label} onAction={open} className="pl-tree-item" hasChildItems>
      <Row label={label} icon={null} badge={row.count} />
      {state.expanded.has(key) ? row.entries.map((entry) => (
        <TreeItem key={entry.id} translate="no" id={`${row.group}-entry:${entry.id}`} textValue={entry.label} onAction={open} className="pl-tree-item">
          <Row label={entry.label} icon={null} />
        </TreeItem>
      )) : null}
    </TreeItem>
  );
}

const SCRIPT_NODES = ["script", "scenes", "characters", "locations", "props"];

/** Whether a script's rows look the same in both states: its nodes open alike, its lists the same. */
function sameScriptView(script: ScriptSummary, a: TreeState, b: TreeState): boolean {
  return a.children[script.id] === b.children[script.id] &&
    SCRIPT_NODES.every((prefix) => a.expanded.has(`${prefix}:${script.id}`) === b.expanded.has(`${prefix}:${script.id}`));
}

/** Whether a project's rows look the same in both states. The mirror keeps unchanged summaries
 * as they were, so a row whose summary is the same object and whose nodes are open alike is
 * not drawn again. */
function sameProjectView(project: ProjectSummary, a: TreeState, b: TreeState): boolean {
  const key = projectKey(project.id);
  if (a.expanded.has(key) !== b.expanded.has(key)) return false;
  return !b.expanded.has(key) || project.scripts.every((script) => sameScriptView(script, a, b));
}

const ScriptItem = memo(function ScriptItem({ script, project, state }: { script: ScriptSummary; project: ProjectSummary; state: TreeState }) {
  const { api } = useServices();
  const locale = languageInfo(useLanguage()).locale;
  const key = scriptKey(script.id);
  const loaded = state.children[script.id];
  const groups = scriptGroups(script, loaded, locale);
  const open = () => void openScript(api, script.id);
  // The open script is marked, not selected: a press on a row always opens it.
  const active = useStoreField<string | null>("ProjectsStore", "activeItemId") === script.id;
  return (
    <TreeItem id={key} textValue={script.title} onAction={open} className="pl-tree-item" translate="no" data-active={active || undefined}
      aria-current={active ? "page" : undefined} hasChildItems={groups.length > 0}>
      <Row label={script.title} icon={<FileText size={14} aria-hidden="true" />} draggable
        menu={<TreeItemMenu target={{ kind: "script", id: script.id, name: script.title, projectId: project.id, isFavorite: script.isFavorite }} />} />
      {state.expanded.has(key) && loaded ? groups.map((row) => <GroupItem key={row.group} script={script} row={row} state={state} />) : null}
    </TreeItem>
  );
}, (a, b) => a.script === b.script && a.project === b.project && sameScriptView(b.script, a.state, b.state));

const ProjectItem = memo(function ProjectItem({ project, state }: { project: ProjectSummary; state: TreeState }) {
  const { api } = useServices();
  const key = projectKey(project.id);
  return (
    <TreeItem id={key} translate="no" textValue={project.name} onAction={() => void api.uiNavigateToProject(project.id)} className="pl-tree-item"
      hasChildItems={project.scripts.length > 0}>
      <Row label={project.name} icon={<Folder size={14} aria-hidden="true" />} draggable
        menu={<TreeItemMenu target={{ kind: "project", id: project.id, name: project.name }} />} />
      {state.expanded.has(key) ? project.scripts.map((script) => <ScriptItem key={script.id} script={script} project={project} state={state} />) : null}
    </TreeItem>
  );
}, (a, b) => a.project === b.project && sameProjectView(b.project, a.state, b.state));

const TREE_LAYOUT = { rowHeight: 28, dropIndicatorThickness: 2 };

function ProjectsTree({ projects }: { projects: ProjectSummary[] }) {
  const t = useT();
  const { api } = useServices();
  const openLists = useOpenLists();
  const expandedKeys = useMemo(() => new Set(OPEN_LISTS.flatMap((field) => openLists[field].map((id) => `${KEY_PREFIX[field]}:${id}`))),
    OPEN_LISTS.map((field) => openLists[field]));
  const children = useStoreField<Record<string, ScriptChildren>>("ProjectsStore", "scriptChildren");
  const state = useMemo<TreeState>(() => ({ expanded: expandedKeys, children: children && typeof children === "object" ? children : {} }),
    [expandedKeys, children]);
  const labels = useMemo(() => {
    const names = new Map<string, string>();
    for (const p of projects) {
      names.set(projectKey(p.id), p.name);
      for (const s of p.scripts) names.set(scriptKey(s.id), s.title);
    }
    return names;
  }, [projects]);
  // The drag and drop options stay the same object (React Aria makes the tree's drag state anew,
  // and so every row, when they change); they read the current tree through a ref.
  const current = useRef({ projects, labels });
  current.current = { projects, labels };
  const dragOptions = useMemo<Parameters<typeof useDragAndDrop>[0]>(() => ({
    getItems: (keys) => [...keys].map((key) => ({ "text/plain": current.current.labels.get(String(key)) ?? "", "application/x-penlore-node": String(key) })),
    renderDragPreview: (items) => <div className="pl-drag-preview">{items[0]?.["text/plain"]}</div>,
    getAllowedDropOperations: () => ["move"],
    getDropOperation: (target, _types, allowed) => (target.type === "item" && allowed.includes("move") ? "move" : "cancel"),
    onMove: (e) => {
      if (e.target.type !== "item") return;
      const dragged = [...e.keys][0];
      if (dragged == null) return;
      const move = treeMove(current.current.projects, String(dragged), String(e.target.key), e.target.dropPosition);
      if (move) runMove(api, move);
    },
  }), [api]);
  const { dragAndDropHooks } = useDragAndDrop(dragOptions);
  const onExpandedChange = (keys: Set<Key>) => {
    for (const key of keys) if (!expandedKeys.has(String(key))) toggleExpansion(api, String(key));
    for (const key of expandedKeys) if (!keys.has(key)) toggleExpansion(api, key);
  };
  // Only the rows in view are made: a large workspace's open projects have hundreds of rows.
  return (
    <Virtualizer layout={ListLayout} layoutOptions={TREE_LAYOUT}>
      <Tree aria-label={t("mainSidebar", "privateSection")} className="pl-tree" expandedKeys={expandedKeys}
        onExpandedChange={onExpandedChange} dragAndDropHooks={dragAndDropHooks}>
        {projects.map((project) => <ProjectItem key={project.id} project={project} state={state} />)}
      </Tree>
    </Virtualizer>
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
