// The list views as card grids: a project's scripts, the favourite scripts, and a script's
// scenes, characters or locations, in the order and with the counts the core sends. Choosing a
// card opens its script (one core operation: marked, loaded, shown).

import { Clapperboard, Folder, LoaderCircle, MapPin, Star, Users } from "lucide-react";
import { Button } from "react-aria-components";
import type { EntitySummary, EntityViewLists } from "../../bridge/api";
import { fillIn } from "../../i18n/catalogue";
import { useCount, useT, type CountTranslate } from "../../i18n/use_t";
import { scriptsInOrder, useAllProjects, useEntityViewLists, useFavoriteCount, useFavoriteScripts, useProjectsByName } from "../selectors";
import { useServices } from "../services";
import type { EntityView } from "../tree/tree_nodes";
import { useStoreField } from "../use_store_field";
import { CardGrid, type Card } from "./card_grid";

export function ProjectGrid() {
  const t = useT();
  const count = useCount();
  const { api } = useServices();
  const projectId = useStoreField<string | null>("UIStore", "projectViewerId");
  const project = useProjectsByName().find((p) => p.id === projectId) ?? null;
  const summary = useAllProjects().find((p) => p.id === projectId) ?? null;
  const v = (key: string) => t("viewers", `project.${key}`);
  if (!project) {
    return <CardGrid icon={<Folder size={20} aria-hidden="true" />} title={v("title")} owner={null} countText="" cards={[]} onOpen={() => undefined}
      empty={{ title: v("noProjectSelected"), description: v("selectProjectDescription") }} />;
  }
  const cards: Card[] = scriptsInOrder(summary, project.scriptIds).map((s) => ({
    id: s.id, title: s.title, lines: s.sceneCount > 0 ? [count("counts", "scenes", s.sceneCount)] : [],
  }));
  return (
    <CardGrid icon={<Folder size={20} aria-hidden="true" />} title={v("title")} owner={project.name} countText={count("counts", "scripts", project.scriptCount)}
      cards={cards} onOpen={(id) => void api.scriptOpen(id).catch(() => undefined)}
      empty={{ title: project.name, description: v("noScriptsYet"),
        action: <Button className="pl-button pl-button-primary" onPress={() => void api.scriptOpenNewScriptDialog(project.id)}>{v("newScript")}</Button> }} />
  );
}

export function FavoritesGrid() {
  const t = useT();
  const count = useCount();
  const { api } = useServices();
  const v = (key: string) => t("viewers", `favorites.${key}`);
  const favorites = useFavoriteScripts();
  const favoriteCount = useFavoriteCount();
  const cards: Card[] = favorites.map((script) => ({
    id: script.id, title: script.title, lines: [count("counts", "scenes", script.sceneCount)],
    extra: (
      <Button className="pl-icon-button pl-card-star" aria-label={fillIn(t("itemLabels", "removeFromFavorites"), { item: script.title })}
        onPress={() => void api.projectsToggleScriptFavorite(script.id, script.projectId).catch(() => undefined)}>
        <Star size={14} fill="currentColor" aria-hidden="true" />
      </Button>
    ),
  }));
  return (
    <CardGrid icon={<Star size={20} aria-hidden="true" />} title={v("title")} owner={null} countText={count("counts", "scripts", favoriteCount)}
      cards={cards} onOpen={(id) => void api.scriptOpen(id).catch(() => undefined)} empty={{ title: v("emptyStateTitle"), description: v("emptyStateDescription") }} />
  );
}

const ENTITY_VIEWS: Record<EntityView, { icon: typeof Users; none: string; willAppear: string }> = {
  scenes: { icon: Clapperboard, none: "noScenes", willAppear: "scenesWillAppear" },
  characters: { icon: Users, none: "noCharacters", willAppear: "charactersWillAppear" },
  locations: { icon: MapPin, none: "noLocations", willAppear: "locationsWillAppear" },
};

const ENTITY_COUNTS: Record<EntityView, "sceneCount" | "characterCount" | "locationCount"> = {
  scenes: "sceneCount", characters: "characterCount", locations: "locationCount",
};

function entityCards(view: EntityView, script: EntityViewLists, count: CountTranslate): Card[] {
  if (view === "scenes") {
    return script.scenes.map((scene) => ({
      id: scene.id, title: `${scene.number}. ${scene.title.toLocaleUpperCase()}`,
      lines: [scene.excerpt ?? "", scene.characters.length > 0 ? count("counts", "characters", scene.characters.length) : ""].filter(Boolean),
    }));
  }
  const list: EntitySummary[] = view === "characters" ? script.characters : script.locations;
  return list.map((e) => ({ id: e.id, title: e.name, lines: e.description ? [e.description] : [] }));
}

export function EntityGrid({ view }: { view: EntityView }) {
  const t = useT();
  const count = useCount();
  const { api, editorCommands } = useServices();
  const scriptId = useStoreField<string | null>("UIStore", "entityViewerScriptId") ?? null;
  const script = useAllProjects().flatMap((p) => p.scripts).find((s) => s.id === scriptId) ?? null;
  // The core reads the script's lists once it is shown here.
  const lists = useEntityViewLists(script?.id ?? null);
  const row = ENTITY_VIEWS[view];
  const v = (key: string) => t("viewers", `${view}.${key}`);
  const Icon = row.icon;
  if (script && !lists) return <div className="pl-viewer pl-viewer-loading"><LoaderCircle className="pl-spin" size={20} aria-label={t("common", "loading")} /></div>;
  const cards = script && lists ? entityCards(view, lists, count) : [];
  return (
    <CardGrid icon={<Icon size={20} aria-hidden="true" />} title={v("title")} owner={script?.title ?? null}
      countText={script && lists ? count("counts", view, lists[ENTITY_COUNTS[view]]) : ""} cards={cards}
      onOpen={(id) => {
        if (!script) return;
        // A scene card goes to its scene (the core opens the script first); the others open the script.
        if (view === "scenes") void editorCommands.scrollToScene(id, script.id);
        else void api.scriptOpen(script.id).catch(() => undefined);
      }}
      empty={script ? { title: v(row.none), description: v(row.willAppear) } : { title: v("noScriptSelected"), description: v("selectScriptDescription") }} />
  );
}
