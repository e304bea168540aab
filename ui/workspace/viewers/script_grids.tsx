// The list views as card grids: a project's scripts, the favourite scripts, and a script's
// scenes, characters or locations. Choosing a card opens its script.

import { Clapperboard, Folder, LoaderCircle, MapPin, Star, Users } from "lucide-react";
import { Button, ToggleButton } from "react-aria-components";
import type { EntitySummary, ProjectSummary, ScriptChildren, ScriptSummary } from "../../bridge/api";
import { languageInfo } from "../../i18n/languages";
import { useCount, useLanguage, useT, type CountTranslate } from "../../i18n/use_t";
import { useAllProjects } from "../dialogs/new_script_dialog";
import { useServices } from "../services";
import { openScript } from "../tree/open_script";
import type { EntityView } from "../tree/tree_nodes";
import { useStoreField } from "../use_store_field";
import { CardGrid, type Card } from "./card_grid";

function useLocale(): string {
  return languageInfo(useLanguage()).locale;
}

export function ProjectGrid() {
  const t = useT();
  const count = useCount();
  const { api } = useServices();
  const locale = useLocale();
  const projectId = useStoreField<string | null>("UIStore", "projectViewerId");
  const project = useAllProjects().find((p) => p.id === projectId) ?? null;
  const v = (key: string) => t("viewers", `project.${key}`);
  if (!project) {
    return <CardGrid icon={<Folder size={20} aria-hidden="true" />} title={v("title")} owner={null} countText="" cards={[]} onOpen={() => undefined}
      empty={{ title: v("noProjectSelected"), description: v("selectProjectDescription") }} />;
  }
  const cards: Card[] = [...project.scripts].sort((a, b) => a.title.localeCompare(b.title, locale)).map((s) => ({
    id: s.id, title: s.title, lines: s.sceneCount > 0 ? [count("counts", "scenes", s.sceneCount)] : [],
  }));
  return (
    <CardGrid icon={<Folder size={20} aria-hidden="true" />} title={v("title")} owner={project.name} countText={count("counts", "scripts", cards.length)}
      cards={cards} onOpen={(id) => void openScript(api, id)}
      empty={{ title: project.name, description: v("noScriptsYet"),
        action: <Button className="pl-button pl-button-primary" onPress={() => void api.uiOpenNewScriptDialog(project.id)}>{v("newScript")}</Button> }} />
  );
}

function favoritesOf(projects: ProjectSummary[]): { script: ScriptSummary; projectId: string }[] {
  return projects.flatMap((p) => p.scripts.filter((s) => s.isFavorite).map((script) => ({ script, projectId: p.id })));
}

export function FavoritesGrid() {
  const t = useT();
  const count = useCount();
  const { api } = useServices();
  const v = (key: string) => t("viewers", `favorites.${key}`);
  const favorites = favoritesOf(useAllProjects());
  const cards: Card[] = favorites.map(({ script, projectId }) => ({
    id: script.id, title: script.title, lines: [count("counts", "scenes", script.sceneCount)],
    extra: (
      <ToggleButton className="pl-icon-button pl-card-star" isSelected aria-label={v("removeFromFavorites")}
        onChange={() => void api.projectsToggleScriptFavorite(script.id, projectId).catch(() => undefined)}>
        <Star size={14} fill="currentColor" aria-hidden="true" />
      </ToggleButton>
    ),
  }));
  return (
    <CardGrid icon={<Star size={20} aria-hidden="true" />} title={v("title")} owner={null} countText={count("counts", "scripts", cards.length)}
      cards={cards} onOpen={(id) => void openScript(api, id)} empty={{ title: v("emptyStateTitle"), description: v("emptyStateDescription") }} />
  );
}

const ENTITY_VIEWS: Record<EntityView, { icon: typeof Users; none: string; willAppear: string }> = {
  scenes: { icon: Clapperboard, none: "noScenes", willAppear: "scenesWillAppear" },
  characters: { icon: Users, none: "noCharacters", willAppear: "charactersWillAppear" },
  locations: { icon: MapPin, none: "noLocations", willAppear: "locationsWillAppear" },
};

function entityCards(view: EntityView, script: ScriptChildren, locale: string, count: CountTranslate): Card[] {
  if (view === "scenes") {
    return [...script.scenes].sort((a, b) => a.number - b.number).map((scene) => ({
      id: scene.id, title: `${scene.number}. ${scene.title.toLocaleUpperCase()}`,
      lines: [scene.excerpt ?? "", scene.characters.length > 0 ? count("counts", "characters", scene.characters.length) : ""].filter(Boolean),
    }));
  }
  const list: EntitySummary[] = view === "characters" ? script.characters : script.locations;
  return [...list].sort((a, b) => a.name.localeCompare(b.name, locale)).map((e) => ({ id: e.id, title: e.name, lines: e.description ? [e.description] : [] }));
}

export function EntityGrid({ view }: { view: EntityView }) {
  const t = useT();
  const count = useCount();
  const { api } = useServices();
  const locale = useLocale();
  const scriptId = useStoreField<string | null>("UIStore", "entityViewerScriptId");
  const script = useAllProjects().flatMap((p) => p.scripts).find((s) => s.id === scriptId) ?? null;
  // The core reads the script's lists once it is shown here.
  const children = useStoreField<Record<string, ScriptChildren>>("ProjectsStore", "scriptChildren");
  const lists = script && children && typeof children === "object" ? children[script.id] : undefined;
  const row = ENTITY_VIEWS[view];
  const v = (key: string) => t("viewers", `${view}.${key}`);
  const Icon = row.icon;
  if (script && !lists) return <div className="pl-viewer pl-viewer-loading"><LoaderCircle className="pl-spin" size={20} aria-label={t("common", "loading")} /></div>;
  const cards = script && lists ? entityCards(view, lists, locale, count) : [];
  return (
    <CardGrid icon={<Icon size={20} aria-hidden="true" />} title={v("title")} owner={script?.title ?? null}
      countText={script ? count("counts", view, cards.length) : ""} cards={cards}
      onOpen={() => script && void openScript(api, script.id)}
      empty={script ? { title: v(row.none), description: v(row.willAppear) } : { title: v("noScriptSelected"), description: v("selectScriptDescription") }} />
  );
}
