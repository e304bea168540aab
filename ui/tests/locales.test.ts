import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { languageInfo } from "../i18n/languages";
import { pluralCategories } from "../i18n/plural";

// The message catalogues are read from resources/locales: CTest passes the folder in
// PENLORE_LOCALES_DIR; run from ui/ (npm test) the folder next to it is used.
const localesDir = process.env.PENLORE_LOCALES_DIR ?? resolve(process.cwd(), "../resources/locales");
const CODES = ["en", "ru", "es", "fr", "zh", "tr", "de", "pt"] as const;
type Tree = { [key: string]: string | Tree };

function load(code: string): Tree {
  return JSON.parse(readFileSync(resolve(localesDir, `${code}.json`), "utf8")) as Tree;
}

// Leaf paths with their texts, in document order; a leaf that is not a string is reported as such.
function leaves(tree: Tree, prefix = ""): [string, unknown][] {
  return Object.entries(tree).flatMap(([key, value]) =>
    value !== null && typeof value === "object" && !Array.isArray(value)
      ? leaves(value, `${prefix}${key}.`)
      : [[`${prefix}${key}`, value] as [string, unknown]],
  );
}

const ACTION_IDS = [
  "createProject", "createScript", "openSearchDialog", "toggleFocusMode", "togglePagination",
  "toggleCommentingMode", "toggleOutlineVisible", "toggleHistoryPanel", "toggleScrollSync",
  "toggleShowSceneNotes", "toggleShowOutlinesInSidebar", "openFloatingCommentInput", "setMinimalLayout",
  "formatHeading", "formatSubheading", "formatAction", "formatCharacter", "formatDialogue",
  "formatParenthetical", "formatTransition", "insertPageBreak", "applyOutlineLevel1", "applyOutlineLevel2",
  "applyOutlineLevel3", "removeOutline", "formatBold", "formatItalic", "formatUnderline",
];

// Every interface text, as the path of the object holding it and its keys in catalogue order;
// "*" stands for each shortcut action id.
const INTERFACE_KEYS = `
common: cancel, save, delete, edit, confirm, close, loading, error, success, search
feedback: title, description, typeLabel, ratingLabel, ratingRequired, messageLabel, messagePlaceholderSuggestion, messagePlaceholderBug, messagePlaceholderRating, messageRequired, emailLabel, emailPlaceholder, emailInvalid, emailHint, submit, submitting, sendAnother, close, successTitle, successMessage, errorMessage, notConfigured, notConfiguredSetting, privacyNote
feedback.types: suggestion, bug, rating
pageTitles: script, trash, settings, favorites, scenes, characters, locations, project, selectScript
mainSidebar: privateSection, publicSection
mainSidebar.quickAccess: favorites, trash, settings, recent
mainSidebar.userMenu: signIn, signOut, guest, signInToSync, signInCreateAccount, profile, logOut
mainSidebar.userMenu.syncStatus: syncing, synced, offline, error
mainSidebar.userMenu.theme: title, light, dark, system
mainSidebar.userMenu.language: title
mainSidebar.projectSection: noProjects, createProject, newScript
mainSidebar.syncQueue: title, loading, everythingSynced, error, retries, failed, pending, disconnected
mainSidebar.treeItem: addToFavorites, removeFromFavorites, actions, rename, delete
mainSidebar.scriptChildren: statistics, scenes, characters, locations, props
mainSidebar.footer: search, help, feedback
mainSidebar.header: loading, createNewProject
sceneSidebar: header
sceneSidebar.emptyState: noScript, noScenes
sceneSidebar.footer: sceneCount, generateWithAI
sceneSidebar.outline: show, hide, clickToSetColor, outlineColor, noColor
sceneSidebar.sceneItem: clickToSetColor, sceneColor, noColor, aiBusy, regenerateWithAI
sceneSidebar.headerMenu: scrollSync, showOutlines, showComments
modals.newProject: title, description, anonymousNote, projectNameLabel, projectNamePlaceholder, createButton, creatingButton
modals.newScript: title, description, noProjectsDescription, anonymousNote, projectLabel, projectPlaceholder, titleLabel, titlePlaceholder, createButton, creatingButton, createProjectButton
modals.search: title, description, placeholder, searching, noResults, noResultsFor, results, navigate, open, close, minChars
modals.search.typeLabels: script, note
modals.statistics: title, pages, words, characters, scenes, dialogueLines, actionLines, dialogTitle, runtime, estimated, dialogueVsAction, dialogue, action, contentBreakdown, noContentData, sceneExtremes, longestScene, shortestScene, dialogueDistribution, noCharacterDialogueData, allCharacters, dialogueBlocks, locationUsage, noLocationData, allLocations
modals.statistics.elementTypes: heading, subheading, action, character, dialogue, parenthetical, transition
modals.statistics.tabs: overview, characters, locations
modals.help: title, shortcuts, documentation, support
modals.ai: title, description, promptLabel, promptPlaceholder, generateButton, generatingButton, generateScenesTitle, regenerateSceneTitle, generateDescription, regenerateDescription, numberOfScenes, scenesAppended, additionalInstructions, optional, generatePlaceholder, regeneratePlaceholder, pressEnterToGenerate, toGenerate, shiftEnterForNewLine, generating, aiBusy, generate, regenerate, cancel
modals.ai.mode: generate, rewrite
modals.auth.signIn: title, description, emailLabel, emailPlaceholder, passwordLabel, passwordPlaceholder, signInButton, signingInButton, noAccount, signUpLink, dataLinkedNote
modals.auth.signUp: title, description, nameLabel, namePlaceholder, emailLabel, emailPlaceholder, passwordLabel, passwordPlaceholder, confirmPasswordLabel, confirmPasswordPlaceholder, signUpButton, signingUpButton, hasAccount, signInLink, dataLinkedNote, tabLabel, passwordMismatch, passwordTooShort
scriptToolbar.layout: tooltip, panels, lockToolbars, mainSidebar, sceneSidebar, editorOnly
scriptToolbar.pagination: show, hide
scriptToolbar.outline: show, hide
scriptToolbar.commenting: enable, disable
scriptToolbar.focusMode: enable, disable
scriptToolbar.history: tooltip
scriptToolbar.statistics: tooltip
scriptToolbar.timeline: tooltip
scriptToolbar.moreOptions: tooltip, importFountain, importFDX, exportPDF, exportFountain, exportFDX
scriptToolbar.import: title, description, importButton, importingButton, invalidFileType, invalidFileTypeFDX, success, error
scriptToolbar.export: noContent, failed, pdfFailed, error, success
scriptToolbar.importRefusal: tooLarge, empty, notText, notUtf8, unreadable
scriptToolbar.importErrors: tooLargeFdx, invalidExtensionFdx, validationFailed, emptyContent, xmlParse, missingFinalDraft, missingContent, noParagraphs, xmlValidationFailed, noValidContent, parseFailed
scriptToolbar.exportErrors: noContent, fountainConversion, fdxConversion
scriptToolbar.exportProgress: pdf, pages
scriptToolbar.exportDialog: pdfDocument
settings: title
settings.tabs: editor, backup, shortcuts, profile
settings.profile: title, description, anonymousMessage, information, security, changeName, changeNameDescription, name, namePlaceholder, password, passwordDescription, changePassword, changePasswordDescription, currentPassword, currentPasswordPlaceholder, newPassword, newPasswordPlaceholder, confirmPassword, confirmPasswordPlaceholder, changeEmail, changeEmailDescription, newEmail, newEmailPlaceholder, emailDescription, save, saving, cancel, nameUpdated, passwordUpdated, emailUpdated
settings.profile.errors: networkError, invalidPassword, weakPassword, passwordMismatch, emailInUse, invalidEmail, updateFailed, notAuthenticated
settings.editor: title, fontSize, lineHeight, fontFamily, autoSave, autoSaveInterval, settingsTitle, settingsDescription, fontSizeCardTitle, fontSizeCardDescription, displayOptionsCardTitle, displayOptionsCardDescription, showPageBreaks, showPageBreaksDescription, showOutlines, showOutlinesDescription, editorModesCardTitle, editorModesCardDescription, focusMode, focusModeDescription, commentingMode, commentingModeDescription, sceneSidebarCardTitle, sceneSidebarCardDescription, scrollSync, scrollSyncDescription, showSceneNotes, showSceneNotesDescription, showOutlinesInSidebar, showOutlinesInSidebarDescription, toolbarCardTitle, toolbarCardDescription, lockScriptToolbar, lockScriptToolbarDescription, resetCardTitle, resetCardDescription, resetToDefaults
settings.backup: title, description, autoBackup, backupInterval, maxBackups, exportAll, importBackup, deleteAll, sectionTitle, sectionDescription, reminderTitle, reminderNoBackup, reminderLastBackup, reminderRecommendation, backupNow, projects, scripts, scenes, characters, locations, notes, versions, lastBackup, exportBackupTitle, exportBackupDescription, exporting, exportBackupButton, importBackupTitle, importBackupDescription, importing, selectBackupFile, whyBackupTitle, whyBackupDescription, importDialogTitle, importDialogAboutToImport, importModeLabel, importModeMerge, importModeReplace, importModeSafe, importModeDanger, importWarning, importWarningText, cancel, never, replaceAndImport, mergeAndImport
settings.shortcuts: title, description, resetToDefaults, searchPlaceholder, loading, headerDescription
settings.shortcuts.infoBanner: toChange, toChangeDescription, toClear, toClearDescription, toCancel, toCancelDescription
settings.shortcuts.recording: pressKeys, resetToDefault
settings.shortcuts.conflicts: reservedByBrowser, alreadyUsedBy, alreadyUsedByPrefix, alreadyUsedBySuffix
settings.shortcuts.resetAll: button, confirmMessage
settings.shortcuts.categories: project, ui, scriptElement, textFormat
settings.shortcuts.actions.*: label, description
settings.tabDescriptions: editor, backup, shortcuts, profile
viewers.project: title, noScripts, createScript, noProjectSelected, selectProjectDescription, noScriptsYet, newScript, script, scripts, scene, scenes
viewers.scenes: title, noScenes, noScriptSelected, selectScriptDescription, scenesWillAppear, scene, scenes, char, chars
viewers.characters: title, noCharacters, selectScript, noScriptSelected, selectScriptDescription, charactersWillAppear, character, characters
viewers.locations: title, noLocations, selectScript, noScriptSelected, selectScriptDescription, locationsWillAppear, location, locations
viewers.favorites: title, noFavorites, addToFavorites, removeFromFavorites, emptyStateTitle, emptyStateDescription, script, scripts, scenes
viewers.trash: title, empty, restore, deletePermanently, emptyTrash, confirmEmpty
viewers.trash.sidebar: trash, empty, emptyTrash, emptyTrashTitle, emptyTrashDescription, trashIsEmpty, restoreScript, restoreScriptMenu, deletePermanently, deleteScriptTitle, deleteScriptDescription
viewers.trash.viewer: trashPreview, selectScriptToPreview, loading, noContent, noContentPlaceholder, readOnlyPreview, notAvailable, restore, delete, deleteScriptTitle, deleteScriptDescription, deletePermanently
editor.emptyState: title, description
editor.titlePage: title, author, contact, credit, basedOn, draftDate, copyright, titlePageLabel, expandTitlePage, collapseTitlePage
editor.titlePage.placeholders: title, author, credit, basedOn, draftDate, copyright, contact
editor.formatting: bold, italic, underline, sceneHeading, sceneLabel, subheading, subheadingLabel, action, actionLabel, character, characterLabel, dialogue, dialogueLabel, parenthetical, parentheticalLabel, transition, transitionLabel, outline, outlineLabel, pageBreak, pageBreakLabel, removeOutline, convertToOutline, insertPageBreak, decreaseFontSize, increaseFontSize
mobile.nav: scripts, scenes, characters, locations, favorites, trash, settings
mobile.history: title, noVersions
mobile.scene: title, noSceneSelected
notifications: scriptSaved, scriptDeleted, projectCreated, projectDeleted, syncError, offlineMode
toasts.history: noScriptSelected, cannotCreateSnapshotEmpty, snapshotCreated, failedCreateSnapshot, failedRestoreVersion, versionDeleted, failedDeleteVersion, versionRenamed, failedRenameVersion, restoredTo, versionHistory, selectScriptViewHistory, noVersionsYet, createSnapshot
toasts.ai: missingSceneInfo, noScriptContent, couldNotPrepareContext, sceneRegenerated, generated, scene, scenes, authenticationRequired, pleaseWaitForAI, aiBusy, unknownError, featuresRequireAuthorization
toasts.backup: backupExported, savedToDownloads, projects, scripts, toDownloadsFolderAs, backupExportFailed, unknownError, unexpectedError, invalidFileType, pleaseSelectFile, backupFile, backupImported, imported, reloadRecommended, reloadPageSeeChanges, importFailed, reload
toasts.scene: scene, scenes
toasts.character: character, characters
toasts.word: word, words
toasts.sync: syncFailed, failedToSyncMultipleAttempts, connectionRestored, youreOffline, cloudSyncUnavailable, errorDuringAccountTransition
toasts.statePersistence: cloudSyncUnavailable, errorDuringAccountTransition
toasts.auth: welcome, accountCreated, loggedOut, loginFailed, registrationFailed
toasts.projects: projectMovedToTrash, projectDeleted, failedToDeleteProject, scriptMovedToTrash, failedToDeleteScript, failedToUpdateFavoriteStatus
toasts.trash: projectRestored, failedToRestoreProject, scriptRestored, scriptRestoredProjectRecreated, scriptAndProjectRestored, failedToRestoreScript, projectPermanentlyDeleted, failedToDeleteProject, scriptPermanentlyDeleted, failedToDeleteScript, trashEmptied, failedToEmptyTrash
historyPanel: title, autoSaveBadge
historyPanel.actions: restore, rename, delete, cancel
historyPanel.tooltip: createSnapshot
historyPanel.loading: restoring
historyPanel.dialogs.createSnapshot: title, description, placeholder, creating, createButton
historyPanel.dialogs.restoreVersion: title, description, restoreButton
historyPanel.dialogs.deleteVersion: title, description, deleteButton
historyPanel.dialogs.renameVersion: title, description, placeholder, saveButton
historyPanel.entry: latest, actions, scene, character, word, list
`;

const INTERFACE_PATHS = INTERFACE_KEYS.trim().split("\n").flatMap((line) => {
  const [path, keys] = line.split(": ");
  const holders = path.endsWith(".*") ? ACTION_IDS.map((id) => path.replace("*", id)) : [path];
  return holders.flatMap((holder) => keys.split(", ").map((key) => `${holder}.${key}`));
});

// Texts of the application beyond the interface's list: web mode's connection notices, the
// editor's placeholder while a script loads and the font size sample, with their English texts.
const COLOR_NAMES = ["Neutral", "Red", "Orange", "Amber", "Yellow", "Lime", "Green", "Emerald", "Teal", "Cyan", "Sky", "Blue", "Indigo", "Violet", "Purple", "Pink", "Rose"];

const APPLICATION_TEXTS: [string, string][] = [
  ["connection.stoppedTitle", "Penlore has stopped"],
  ["connection.stoppedDescription", "The connection to Penlore was lost. Start Penlore again, then reload this page. Nothing you type now can be kept."],
  ["connection.reconnecting", "Reconnecting…"],
  ["connection.reload", "Reload"],
  ["connection.elsewhereTitle", "Penlore is open in another tab"],
  ["connection.elsewhereDescription", "Only one tab can edit at a time. Continue here to move editing to this tab."],
  ["connection.useHere", "Continue here"],
  ["editorPlaceholder.pleaseWait", "Please wait..."],
  ["modals.help.description", "Penlore is a professional screenwriting application. It automatically formats your screenplay to industry standards so you can focus on what you do best — writing."],
  ["modals.help.version", "Version"],
  ["modals.assistant.regenerating", "Regenerating..."],
  ["modals.assistant.scene", "Scene"],
  ["toasts.assistant.generationFailed", "Scene generation failed:"],
  ["toasts.assistant.regenerationFailed", "Scene regeneration failed:"],
  ["modals.names.required", "Enter a name."],
  ["modals.names.tooLong", "A name can have at most 200 characters."],
  ["mobile.openNavigation", "Open navigation menu"],
  ["viewers.trash.sidebar.unknownProject", "Unknown Project"],
  ["settings.editor.previewHeading", "INT. COFFEE SHOP - DAY"],
  ["settings.editor.previewAction", "JOHN enters, looking tired. He spots a familiar face in the corner."],
  ["settings.editor.previewCharacter", "JOHN"],
  ["settings.editor.previewParenthetical", "(whispering)"],
  ["settings.editor.previewDialogue", "Is that... you?"],
  ["mainSidebar.tree.expand", "Expand"],
  ["mainSidebar.tree.collapse", "Collapse"],
  ["mainSidebar.tree.drag", "Drag {item}"],
  ["mainSidebar.tree.insertBefore", "Insert before {item}"],
  ["mainSidebar.tree.insertBetween", "Insert between {before} and {after}"],
  ["mainSidebar.tree.insertAfter", "Insert after {item}"],
  ["mainSidebar.tree.dropOn", "Drop on {item}"],
  ["settings.editor.pixelUnit", "px"],
  ["settings.shortcuts.notSet", "Not set"],
  // Key caps: the symbols of macOS, the key names of the other platforms.
  ["settings.shortcuts.keys.mac.ctrl", "⌃"],
  ["settings.shortcuts.keys.mac.alt", "⌥"],
  ["settings.shortcuts.keys.mac.shift", "⇧"],
  ["settings.shortcuts.keys.mac.meta", "⌘"],
  ["settings.shortcuts.keys.mac.enter", "↵"],
  ["settings.shortcuts.keys.mac.escape", "⎋"],
  ["settings.shortcuts.keys.mac.backspace", "⌫"],
  ["settings.shortcuts.keys.mac.delete", "⌦"],
  ["settings.shortcuts.keys.mac.tab", "⇥"],
  ["settings.shortcuts.keys.mac.space", "␣"],
  ["settings.shortcuts.keys.mac.arrowUp", "↑"],
  ["settings.shortcuts.keys.mac.arrowDown", "↓"],
  ["settings.shortcuts.keys.mac.arrowLeft", "←"],
  ["settings.shortcuts.keys.mac.arrowRight", "→"],
  ["settings.shortcuts.keys.other.ctrl", "Ctrl"],
  ["settings.shortcuts.keys.other.alt", "Alt"],
  ["settings.shortcuts.keys.other.shift", "Shift"],
  ["settings.shortcuts.keys.other.meta", "Win"],
  ["settings.shortcuts.keys.other.enter", "Enter"],
  ["settings.shortcuts.keys.other.escape", "Esc"],
  ["settings.shortcuts.keys.other.backspace", "Backspace"],
  ["settings.shortcuts.keys.other.delete", "Delete"],
  ["settings.shortcuts.keys.other.tab", "Tab"],
  ["settings.shortcuts.keys.other.space", "Space"],
  ["settings.shortcuts.keys.other.arrowUp", "↑"],
  ["settings.shortcuts.keys.other.arrowDown", "↓"],
  ["settings.shortcuts.keys.other.arrowLeft", "←"],
  ["settings.shortcuts.keys.other.arrowRight", "→"],
  ["projectTree.labelWithCount", "{label}, {count}"],
  ["projectTree.announce.dragStarted", "Dragging {item}. Choose a place with the arrow keys, drop with Enter, cancel with Escape."],
  ["projectTree.announce.movedInProject", "{item} moved to position {position} of {count} in {project}."],
  ["projectTree.announce.movedInSection", "{item} moved to position {position} of {count}."],
  ["projectTree.announce.notMoved", "{item} stays where it was."],
  ["projectTree.announce.cancelled", "Drag cancelled. {item} stays where it was."],
  ["projectTree.announce.failed", "{item} could not be moved."],
  ["projectTree.announce.noPlaces", "{item} has no other place to go."],
  ["projectTree.favorite", "Favorite"],
  ["mainSidebar.userMenu.initials.guest", "G"],
  ["mainSidebar.userMenu.initials.user", "U"],
  ["editor.emptyState.welcome", "Welcome, {name}!"],
  ["app.name", "Penlore"],
  ["mainSidebar.syncIndicator.offline", "Offline"],
  ["mainSidebar.syncIndicator.syncing", "Syncing..."],
  ["mainSidebar.syncIndicator.failed", "{count} failed"],
  ["mainSidebar.syncIndicator.pending", "{count} pending"],
  ["mainSidebar.syncIndicator.synced", "Synced"],
  ["mainSidebar.syncQueueItem.id", "ID:"],
  ["mainSidebar.syncQueueItem.operations.create", "create"],
  ["mainSidebar.syncQueueItem.operations.update", "update"],
  ["mainSidebar.syncQueueItem.operations.delete", "delete"],
  ["scriptToolbar.toggles.toolbar", "Script toolbar"],
  ["itemLabels.actions", "Actions: {item}"],
  ["itemLabels.restore", "Restore: {item}"],
  ["itemLabels.deletePermanently", "Delete Permanently: {item}"],
  ["itemLabels.removeFromFavorites", "Remove {item} from favorites"],
  ...["scripts", "scenes", "characters", "locations", "pages", "words", "versions"].flatMap((noun): [string, string][] => [
    [`counts.${noun}_one`, noun.slice(0, -1)],
    [`counts.${noun}_other`, noun],
  ]),
  ["editor.a11y.editorLabel", "Script editor"],
  ["editor.a11y.formattingBar", "Formatting"],
  ["editor.a11y.pasting", "Pasting…"],
  ["editor.a11y.keyboardTitle", "Keyboard"],
  ["editor.a11y.keyboardTab", "Tab and Shift+Tab change the element type of the current block."],
  ["editor.a11y.keyboardLeave", "To leave the editor, press Escape, then Tab or Shift+Tab."],
  ["editor.a11y.keyboardRegions", "F6 and Shift+F6 move between the sidebar, the toolbars and the editor."],
  ["panels.resizeMainSidebar", "Resize the sidebar"],
  ["panels.resizeSidePanel", "Resize the side panel"],
  // The comment box, the hover button and the preview card of inline comments.
  ["editor.comments.addComment", "Add comment"],
  ["editor.comments.placeholder", "Add a comment..."],
  ["editor.comments.press", "Press"],
  ["editor.comments.toSave", "to save"],
  ["editor.comments.add", "Add"],
  ["editor.comments.update", "Update"],
  ["editor.comments.saving", "Saving..."],
  ["editor.comments.delete", "Delete"],
  ["editor.comments.created", "Created:"],
  ["editor.comments.updated", "Updated:"],
  ["editor.comments.boxLabel", "Comment"],
  ["editor.comments.newBoxLabel", "New comment"],
  ["editor.comments.previewLabel", "Comment by {name}"],
  ["editor.comments.colorsLabel", "Comment color"],
  ["editor.comments.keyLabel", "Ctrl+Enter"],
  ["editor.comments.keyLabelMac", "Cmd+Enter"],
  ["sceneSidebar.view.options", "Scene list options"],
  ["sceneSidebar.view.list", "Scene list"],
  ["sceneSidebar.view.openScenes", "Open scenes"],
  ["sceneSidebar.view.comments", "Comments"],
  ["sceneSidebar.view.characters", "Characters"],
  ["sceneSidebar.view.sceneLabel", "Scene {number}: {location}"],
  ["sceneSidebar.view.outlineLabel", "Outline level {level}: {title}"],
  ["sceneSidebar.view.drag", "Move {item}"],
  ["sceneSidebar.view.placeBefore", "Before {item}"],
  ["sceneSidebar.view.placeAfter", "After {item}"],
  // The colour names, one group for every view that offers the colours.
  ...COLOR_NAMES.map((name): [string, string] => [`common.colors.${name.toLowerCase()}`, name]),
  // The statistics dialog's counted nouns and the average's word.
  ["modals.statistics.average", "avg"],
  ...([["words", "Word", "Words"], ["blocks", "block", "blocks"], ["scenes", "scene", "scenes"], ["dialogueBlocks", "dialogue block", "dialogue blocks"]])
    .flatMap(([noun, one, other]): [string, string][] => [[`modals.statistics.counts.${noun}_one`, one], [`modals.statistics.counts.${noun}_other`, other]]),
  // The e-mail link page.
  ["authCallback.loadingTitle", "Confirming your email..."],
  ["authCallback.loadingDescription", "Please wait while we verify your email address."],
  ["authCallback.recoveryLoadingTitle", "Verifying reset link..."],
  ["authCallback.recoveryLoadingDescription", "Please wait while we verify your password-reset link."],
  ["authCallback.successTitle", "Email Confirmed!"],
  ["authCallback.successDescription", "Redirecting you to the editor..."],
  ["authCallback.alreadyConfirmed", "You're already confirmed. Welcome back!"],
  ["authCallback.confirmed", "Email confirmed successfully! Welcome!"],
  ["authCallback.errorTitle", "Confirmation Failed"],
  ["authCallback.errorFallback", "There was a problem confirming your request. Please try again or contact support."],
  ["authCallback.failedToConfirm", "Failed to confirm:"],
  ["authCallback.goHome", "Go to Home"],
  ["authCallback.tryAgain", "Try Again"],
  ["authCallback.notConfigured", "Supabase is not configured."],
  ["authCallback.timedOut", "Confirmation timed out. The link may be invalid or expired."],
  ["authCallback.recoveryPrompt", "Enter your new password to finish resetting it."],
  ["authCallback.recoveryTitle", "Set a new password"],
  ["authCallback.recoveryDescription", "Choose a new password for your account."],
  ["authCallback.newPassword", "New password"],
  ["authCallback.newPasswordPlaceholder", "At least 8 characters"],
  ["authCallback.showPassword", "Show password"],
  ["authCallback.hidePassword", "Hide password"],
  ["authCallback.confirmPassword", "Confirm password"],
  ["authCallback.confirmPasswordPlaceholder", "Re-enter new password"],
  ["authCallback.updatePassword", "Update password"],
  ["authCallback.updating", "Updating..."],
  ["authCallback.passwordTooShort", "Password must be at least 8 characters long."],
  ["authCallback.passwordsDiffer", "Passwords do not match."],
  ["authCallback.passwordUpdated", "Password updated successfully!"],
  ["authCallback.updatePasswordFailed", "Failed to update password."],
  // The search dialog titles a hit without a scene heading before it, and a comment's hit.
  ["modals.search.resultTitles.scriptContent", "Script Content"],
  ["modals.search.resultTitles.comment", "Comment"],
];

const TELLING_ROWS: [string, Record<(typeof CODES)[number], string>][] = [
  ["common.cancel", { en: "Cancel", fr: "Annuler", de: "Abbrechen", es: "Cancelar", pt: "Cancelar", ru: "Отмена", tr: "İptal", zh: "取消" }],
  ["pageTitles.script", { en: "Script", fr: "Scénario", de: "Drehbuch", es: "Guion", pt: "Roteiro", ru: "Сценарий", tr: "Senaryo", zh: "剧本" }],
  ["mainSidebar.userMenu.guest", { en: "Guest", fr: "Invité", de: "Gast", es: "Invitado", pt: "Convidado", ru: "Гость", tr: "Konuk", zh: "访客" }],
];

// Texts a translation may share with English: names, symbols, and words that are the same in
// that language's screenwriting and interface vocabulary.
const SAME_AS_ENGLISH: Record<string, string[]> = {
  // Key cap symbols and key names that keyboards print alike everywhere, and the pixel unit.
  all: ["••••••••", "⌃", "⌥", "⇧", "⌘", "↵", "⎋", "⌫", "⌦", "⇥", "␣", "↑", "↓", "←", "→", "Ctrl", "Alt", "Win", "Esc", "Tab", "px", "Ctrl+Enter", "Cmd+Enter", "{label}, {count}", "Penlore"],
  es: ["Editor", "Error", "Error:", "JOHN", "U", "ID:"],
  fr: ["Orange", "Cyan", "Indigo", "Violet", "Action", "Actions", "Dialogue", "Documentation", "JOHN", "Message", "Notes", "Pages", "Pagination", "Transition", "Transitions", "Version", "Versions",
    "U", "page", "pages", "version", "versions"],
  de: ["Neutral", "Orange", "Cyan", "Indigo", "Pink", "(optional)", "Editor", "JOHN", "Name", "Name (optional)", "Offline", "Version", "G", "ID:"],
  pt: ["Backup", "Backups", "Editor", "JOHN", "U", "Shift", "Enter", "Backspace", "Delete", "ID:"],
  ru: ["Shift", "Enter", "Backspace", "Delete"],
  tr: ["JOHN", "Shift", "Enter"],
  zh: ["Shift"],
};

// A counted noun is a set of keys "<noun>_<plural category>", one for each category of its
// language; key order is compared with each such set read as one key.
const PLURAL_KEY = /_(zero|one|two|few|many|other)$/;
function foldedPaths(code: (typeof CODES)[number]): string[] {
  const out: string[] = [];
  for (const [path] of catalogues[code]) {
    const folded = path.replace(PLURAL_KEY, "_*");
    if (out[out.length - 1] !== folded || folded === path) out.push(folded);
  }
  return out;
}

const catalogues = Object.fromEntries(CODES.map((code) => [code, leaves(load(code))]));
const english = new Map(catalogues.en as [string, string][]);

test("the English catalogue holds every interface text in catalogue order, and the application's own texts", () => {
  assert.equal(INTERFACE_PATHS.length, 750);
  const paths = catalogues.en.map(([path]) => path);
  const interfacePaths = new Set(INTERFACE_PATHS);
  // The application's own texts may sit among the interface texts, which keep their order.
  assert.deepEqual(paths.filter((path) => interfacePaths.has(path)), INTERFACE_PATHS);
  assert.deepEqual([...paths].sort(), [...INTERFACE_PATHS, ...APPLICATION_TEXTS.map(([path]) => path)].sort());
  for (const [path, text] of APPLICATION_TEXTS) assert.equal(english.get(path), text, path);
});

test("every catalogue has the English keys in the same order", () => {
  const order = foldedPaths("en");
  for (const code of CODES) assert.deepEqual(foldedPaths(code), order, code);
});

test("every counted noun has one text for each plural category of its language, and no other", () => {
  for (const code of CODES) {
    const expected = pluralCategories(code).join(" ");
    const sets = new Map<string, string[]>();
    for (const [path] of catalogues[code]) {
      const category = path.match(PLURAL_KEY)?.[1];
      if (category) sets.set(path.replace(PLURAL_KEY, ""), [...(sets.get(path.replace(PLURAL_KEY, "")) ?? []), category]);
    }
    assert.ok(sets.size > 0, code);
    for (const [noun, categories] of sets) assert.equal(categories.join(" "), expected, `${code} (${languageInfo(code).locale}): ${noun}`);
  }
});

test("German speaks to the writer informally throughout", () => {
  const formal = /\b(Sie|Ihnen|Ihr|Ihre|Ihren|Ihrem|Ihrer|Ihres)\b/;
  const found = catalogues.de.filter(([, text]) => formal.test(String(text))).map(([path, text]) => `${path} = ${String(text)}`);
  assert.deepEqual(found, []);
});

test("every text is a non-empty string without placeholders, machine markers or stray spaces", () => {
  const placeholder = /\{\{[^}]*\}\}|%[sd@]|\{\d+\}|\$\{/;
  const marker = /\bTODO\b|\bFIXME\b|\bTRANSLATE\b|\[(?:en|ru|es|fr|zh|tr|de|pt)\]/;
  for (const code of CODES) {
    for (const [path, text] of catalogues[code]) {
      const where = `${code}: ${path}`;
      assert.equal(typeof text, "string", where);
      const s = text as string;
      assert.ok(s.length > 0, `${where} is empty`);
      assert.equal(s, s.trim(), `${where} has surrounding white space`);
      assert.doesNotMatch(s, placeholder, where);
      assert.doesNotMatch(s, marker, where);
    }
  }
});

test("the telling rows read as each language writes them", () => {
  for (const [path, texts] of TELLING_ROWS) {
    for (const code of CODES) {
      assert.equal(catalogues[code].find(([p]) => p === path)?.[1], texts[code], `${code}: ${path}`);
    }
  }
});

test("every language gives each colour a name of its own", () => {
  for (const code of CODES) {
    const names = catalogues[code].filter(([path]) => path.startsWith("common.colors.")).map(([, text]) => text);
    assert.equal(names.length, COLOR_NAMES.length, code);
    assert.equal(new Set(names).size, names.length, code);
  }
});

test("translations do not fall back to English", () => {
  for (const code of CODES.filter((c) => c !== "en")) {
    const allowed = new Set([...SAME_AS_ENGLISH.all, ...(SAME_AS_ENGLISH[code] ?? [])]);
    const untranslated = catalogues[code]
      .filter(([path, text]) => text === english.get(path) && !allowed.has(text as string))
      .map(([path, text]) => `${path} = ${String(text)}`);
    assert.deepEqual(untranslated, [], `${code} texts left in English`);
  }
});
