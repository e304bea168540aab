// The shortcuts tab: one section per category of the core's action table, each action with its
// binding in a field that records a new one when pressed (shortcut_recorder.ts), a reset of that
// action, and at the bottom a reset of all of them after a question.

import { Info } from "lucide-react";
import { useEffect, useId, useMemo, useState, useSyncExternalStore } from "react";
import { Button, Tooltip, TooltipTrigger } from "react-aria-components";
import type { ShortcutActionDefinition } from "../../bridge/api";
import { useT } from "../../i18n/use_t";
import { renderMessage } from "../../i18n/message";
import { useDefinitions } from "../app_definitions";
import type { Bindings } from "../bindings";
import { ConfirmDialog } from "../dialogs/confirm_dialog";
import { useServices } from "../services";
import { isTextField } from "../shortcut_dispatcher";
import { useStoreField } from "../use_store_field";
import { SettingsCard, SettingsPageHeading } from "./settings_card";
import { recordedPress, ShortcutRecorder, type RecordingState } from "./shortcut_recorder";

const FIELD_MARK = "data-shortcut-field";

function useRecorder(): [ShortcutRecorder, RecordingState] {
  const { api, actions } = useServices();
  const recorder = useMemo(() => new ShortcutRecorder((actionId, press) => api.shortcutsRecordKey(actionId, press)), [api]);
  const state = useSyncExternalStore(recorder.subscribe, recorder.state, recorder.state);
  const recording = state.actionId !== null;
  useEffect(() => {
    if (!recording) return;
    const stopCapture = actions.captureKeys((event) => void recorder.key(recordedPress(event)));
    const onPointerDown = (event: PointerEvent) => {
      const target = event.target as Element | null;
      recorder.pointerDown({ onShortcutField: !!target?.closest?.(`[${FIELD_MARK}]`), inTextField: isTextField(target) });
    };
    window.addEventListener("pointerdown", onPointerDown, true);
    return () => {
      stopCapture();
      window.removeEventListener("pointerdown", onPointerDown, true);
    };
  }, [recording, recorder, actions]);
  useEffect(() => () => recorder.stop(), [recorder]);
  return [recorder, state];
}

function ShortcutRow({ action, bindings, recorder, state }: {
  action: ShortcutActionDefinition;
  bindings: Bindings;
  recorder: ShortcutRecorder;
  state: RecordingState;
}) {
  const t = useT();
  const { api } = useServices();
  const binding = useSyncExternalStore(bindings.subscribe, () => bindings.current().get(action.id));
  const labelId = useId();
  const messageId = useId();
  const [group, path] = splitKey(action.labelKey);
  const label = t(group, path);
  const [descGroup, descPath] = splitKey(action.descriptionKey);
  const description = t(descGroup, descPath);
  const recording = state.actionId === action.id;
  const refused = recording ? state.refused : null;
  const shown = refused ? bindings.show(refused.binding)
    : recording ? t("settings", "shortcuts.recording.pressKeys")
    : binding ? bindings.show(binding) : t("settings", "shortcuts.notSet");
  return (
    <div className="pl-shortcut-row" data-recording={recording || undefined}>
      <div className="pl-shortcut-label">
        <span id={labelId}>{label}</span>
        <TooltipTrigger delay={400} closeDelay={0}>
          <Button className="pl-shortcut-info" aria-label={description}><Info size={14} aria-hidden="true" /></Button>
          <Tooltip className="pl-tooltip" placement="top" offset={6}>{description}</Tooltip>
        </TooltipTrigger>
      </div>
      <input className="pl-shortcut-field" readOnly value={shown} aria-labelledby={labelId}
        aria-invalid={refused ? true : undefined} aria-describedby={refused ? messageId : undefined}
        {...{ [FIELD_MARK]: "" }}
        onClick={() => recorder.fieldPressed(action.id)}
        onKeyDown={(event) => {
          // Keyboard users start recording as a click does; while recording, presses never get here.
          if (event.key !== "Enter" && event.key !== " ") return;
          event.preventDefault();
          recorder.fieldPressed(action.id);
        }} />
      <Button className="pl-button pl-shortcut-reset" aria-describedby={labelId}
        onPress={() => void api.shortcutsResetShortcut(action.id).catch((error: unknown) => console.error("[Shortcuts] Reset failed:", error))}>
        {t("settings", "shortcuts.recording.resetToDefault")}
      </Button>
      {refused ? <p className="pl-shortcut-conflict" id={messageId} role="alert">{renderMessage(refused.message)}</p> : null}
    </div>
  );
}

/** "settings.shortcuts.actions.x.label" → ["settings", "shortcuts.actions.x.label"]. */
function splitKey(key: string): [string, string] {
  const dot = key.indexOf(".");
  return dot < 0 ? [key, ""] : [key.slice(0, dot), key.slice(dot + 1)];
}

export function ShortcutsTab() {
  const t = useT();
  const { api, bindings } = useServices();
  const definitions = useDefinitions();
  const loaded = useStoreField<boolean>("ShortcutsStore", "isLoaded") === true;
  const [recorder, state] = useRecorder();
  const [confirming, setConfirming] = useState(false);
  const title = t("settings", "shortcuts.title");
  if (!loaded || !definitions) {
    return (
      <div className="pl-settings-page">
        <SettingsPageHeading title={title} description={t("settings", "shortcuts.loading")} />
      </div>
    );
  }
  const banner: [string, string][] = [["toChange", "toChangeDescription"], ["toClear", "toClearDescription"], ["toCancel", "toCancelDescription"]];
  return (
    <div className="pl-settings-page">
      <SettingsPageHeading title={title} description={t("settings", "shortcuts.headerDescription")} />
      <div className="pl-shortcut-banner" role="note">
        <Info size={16} aria-hidden="true" />
        <div>
          {banner.map(([lead, rest]) => (
            <p key={lead}><strong>{t("settings", `shortcuts.infoBanner.${lead}`)}</strong> <span>{t("settings", `shortcuts.infoBanner.${rest}`)}</span></p>
          ))}
        </div>
      </div>
      {definitions.shortcutCategories.map((category) => (
        <SettingsCard key={category} title={t("settings", `shortcuts.categories.${category}`)}>
          {definitions.shortcutActions.filter((action) => action.category === category).map((action) => (
            <ShortcutRow key={action.id} action={action} bindings={bindings} recorder={recorder} state={state} />
          ))}
        </SettingsCard>
      ))}
      <div>
        <Button className="pl-button" onPress={() => setConfirming(true)}>{t("settings", "shortcuts.resetAll.button")}</Button>
      </div>
      <ConfirmDialog isOpen={confirming} title={t("settings", "shortcuts.resetAll.button")}
        description={t("settings", "shortcuts.resetAll.confirmMessage")} confirmLabel={t("common", "confirm")}
        onConfirm={() => api.shortcutsResetAllShortcuts()} onClose={() => setConfirming(false)} />
    </div>
  );
}

