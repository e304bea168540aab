// The actions of a project or script row in the tree: the favourite star of a script, and a menu
// with New Script (projects), Rename and Delete. The core answers each with its toast. They are
// out of the Tab order: the tree's keyboard reaches them with the Right arrow from their row.

import { MoreHorizontal, Star } from "lucide-react";
import { Button, Menu, MenuItem, MenuTrigger, Popover, ToggleButton, Tooltip, TooltipTrigger } from "react-aria-components";
import { fillIn } from "../../i18n/catalogue";
import { useT } from "../../i18n/use_t";
import { useServices } from "../services";
import { useRowRemoval } from "./tree_grid";
import { projectKey, scriptKey } from "./tree_keys";

export type TreeTarget =
  | { kind: "project"; id: string; name: string }
  | { kind: "script"; id: string; name: string; projectId: string; isFavorite: boolean };

/** What the rename dialog renames (UIStore `renameDialogData`). */
export type RenameData = { kind: "project"; id: string; name: string } | { kind: "script"; id: string; name: string; projectId: string };

export function FavoriteStar({ scriptId, projectId, isFavorite }: { scriptId: string; projectId: string; isFavorite: boolean }) {
  const t = useT();
  const { api } = useServices();
  // One name whatever the state, which aria-pressed tells; the tooltip says what a press does.
  const tip = t("mainSidebar", isFavorite ? "treeItem.removeFromFavorites" : "treeItem.addToFavorites");
  return (
    <TooltipTrigger delay={600}>
      <ToggleButton className="pl-icon-button pl-tree-star" aria-label={t("projectTree", "favorite")} isSelected={isFavorite} excludeFromTabOrder
        onChange={() => void api.projectsToggleScriptFavorite(scriptId, projectId).catch(() => undefined)}>
        <Star size={12} aria-hidden="true" fill={isFavorite ? "currentColor" : "none"} />
      </ToggleButton>
      <Tooltip className="pl-tooltip">{tip}</Tooltip>
    </TooltipTrigger>
  );
}

export function TreeItemMenu({ target }: { target: TreeTarget }) {
  const t = useT();
  const { api } = useServices();
  const rename = () => {
    const data: RenameData = target.kind === "project"
      ? { kind: "project", id: target.id, name: target.name }
      : { kind: "script", id: target.id, name: target.name, projectId: target.projectId };
    void api.uiSetShowRenameDialog(true, data);
  };
  const whenRowLeaves = useRowRemoval();
  // A failure arrives as the core's toast; nothing is left to do here but keep the focus.
  const remove = () => {
    const done = target.kind === "project" ? api.projectsDeleteProject(target.id, true) : api.projectsDeleteScript(target.id, target.projectId);
    whenRowLeaves(target.kind === "project" ? projectKey(target.id) : scriptKey(target.id), done);
    done.catch(() => undefined);
  };
  return (
    <>
      {target.kind === "script" ? <FavoriteStar scriptId={target.id} projectId={target.projectId} isFavorite={target.isFavorite} /> : null}
      <MenuTrigger>
        <Button className="pl-icon-button pl-tree-menu-button" excludeFromTabOrder aria-label={fillIn(t("itemLabels", "actions"), { item: target.name })}>
          <MoreHorizontal size={14} aria-hidden="true" />
        </Button>
        <Popover className="pl-popover" placement="bottom end">
          <Menu className="pl-menu">
            {target.kind === "project" ? (
              <MenuItem className="pl-menu-item" onAction={() => void api.uiOpenNewScriptDialog(target.id)}>{t("mainSidebar", "projectSection.newScript")}</MenuItem>
            ) : null}
            <MenuItem className="pl-menu-item" onAction={rename}>{t("mainSidebar", "treeItem.rename")}</MenuItem>
            <MenuItem className="pl-menu-item" onAction={remove}>{t("mainSidebar", "treeItem.delete")}</MenuItem>
          </Menu>
        </Popover>
      </MenuTrigger>
    </>
  );
}
