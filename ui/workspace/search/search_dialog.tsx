// The search dialog: one input, the hits the core found grouped by script, and the key hints.
// The core decides when to search (300 ms after the last change, from two characters on) and
// what was found; the view shows the state it answers and opens a hit through the editor
// commands.

import { Search as SearchIcon } from "lucide-react";
import { useEffect, useId, useRef, useState } from "react";
import { Autocomplete, Header, Input, ListBox, ListBoxItem, ListBoxSection, TextField } from "react-aria-components";
import type { SearchHit, SearchResults } from "../../bridge/api";
import { formatNumber } from "../../i18n/format";
import { useT, type Translate } from "../../i18n/use_t";
import { ModalFrame } from "../dialogs/modal_frame";
import { useServices } from "../services";

type Status = "empty" | "hint" | "searching" | "idle" | "done";

function Excerpt({ hit }: { hit: SearchHit }) {
  const { excerpt, highlightStart: start, highlightLength: length } = hit;
  if (length === 0) return <span className="pl-search-excerpt">{excerpt}</span>;
  return (
    <span className="pl-search-excerpt">
      {excerpt.slice(0, start)}
      <mark className="pl-search-match">{excerpt.slice(start, start + length)}</mark>
      {excerpt.slice(start + length)}
    </span>
  );
}

function hitTitle(hit: SearchHit, t: Translate): string {
  return hit.title ?? (hit.titleKey ? t("modals", hit.titleKey.replace(/^modals\./, "")) : "");
}

export function SearchDialog({ isOpen, onClose }: { isOpen: boolean; onClose: () => void }) {
  const t = useT();
  const { api, bridge, editorCommands } = useServices();
  const descriptionId = useId();
  const [query, setQuery] = useState("");
  const [status, setStatus] = useState<Status>("empty");
  const [results, setResults] = useState<SearchResults | null>(null);
  const latestRun = useRef(0);

  useEffect(
    () =>
      bridge.on("search.results", (data) => {
        const answer = data as SearchResults;
        if (answer.run !== latestRun.current) return;
        setResults(answer);
        setStatus("done");
      }),
    [bridge],
  );

  const reset = () => {
    latestRun.current = 0;
    setQuery("");
    setStatus("empty");
    setResults(null);
  };

  const change = (value: string) => {
    setQuery(value);
    api.searchQuery(value).then(
      (state) => {
        latestRun.current = state.run;
        setStatus(state.status);
        if (state.status !== "searching") setResults(null);
      },
      (error: unknown) => {
        console.error("[SearchDialog] Search error:", error instanceof Error ? error.message : error);
        setStatus("done");
        setResults(null);
      },
    );
  };

  const close = () => {
    reset();
    void api.searchClose().catch(() => undefined);
    onClose();
  };

  const open = (id: string) => {
    // The core forgets the results once it has the hit: the dialog closes without telling it.
    void editorCommands.openSearchResult(id);
    reset();
    onClose();
  };

  const groups = status === "done" && results ? results.groups : [];
  const count = status === "done" && results ? results.count : 0;
  let message: string | null = null;
  if (status === "hint" || status === "empty") message = t("modals", "search.minChars");
  else if (status === "searching") message = t("modals", "search.searching");
  else if (count === 0) message = `${t("modals", "search.noResultsFor")} "${query}"`;

  return (
    <ModalFrame isOpen={isOpen} onClose={close} title={t("modals", "search.title")} className="pl-search-modal" describedBy={descriptionId}>
      <p id={descriptionId} className="pl-visually-hidden">{t("modals", "search.description")}</p>
      <Autocomplete inputValue={query} onInputChange={change}>
        <TextField className="pl-search-field" aria-label={t("modals", "search.title")} autoFocus>
          <SearchIcon size={16} aria-hidden="true" className="pl-search-icon" />
          <Input className="pl-search-input" placeholder={t("modals", "search.placeholder")} />
        </TextField>
        <div className="pl-search-results">
          {message !== null ? <p className="pl-search-status" role="status">{message}</p> : null}
          <ListBox className="pl-search-list" aria-label={t("modals", "search.title")} onAction={(key) => open(String(key))} hidden={groups.length === 0}>
            {groups.map((group) => (
              <ListBoxSection key={group.scriptId} id={group.scriptId} className="pl-search-group">
                <Header className="pl-search-group-title">{`${group.projectName} • ${group.scriptTitle}`}</Header>
                {group.results.map((hit) => (
                  <ListBoxItem key={hit.id} id={hit.id} className="pl-search-item" textValue={`${hitTitle(hit, t)} ${hit.excerpt}`}>
                    <span className="pl-search-item-head">
                      <span className="pl-search-item-title">{hitTitle(hit, t)}</span>
                      <span className="pl-search-badge">{t("modals", `search.typeLabels.${hit.type}`)}</span>
                    </span>
                    <Excerpt hit={hit} />
                  </ListBoxItem>
                ))}
              </ListBoxSection>
            ))}
          </ListBox>
        </div>
      </Autocomplete>
      <div className="pl-search-footer">
        <span className="pl-search-keys">
          <kbd className="pl-keycap">{t("settings", "shortcuts.keys.other.arrowUp") + t("settings", "shortcuts.keys.other.arrowDown")}</kbd> {t("modals", "search.navigate")}
          <kbd className="pl-keycap">{t("settings", "shortcuts.keys.mac.enter")}</kbd> {t("modals", "search.open")}
          <kbd className="pl-keycap">{t("settings", "shortcuts.keys.other.escape")}</kbd> {t("modals", "search.close")}
        </span>
        {count > 0 ? <span className="pl-search-count">{`${formatNumber(count)} ${t("modals", "search.results")}`}</span> : null}
      </div>
    </ModalFrame>
  );
}
