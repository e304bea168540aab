// Typed wrappers, one per method of the application's command table. Keep the form
// `call("method.name", ...)`: a contract test compares these names with the C++ table.

import type { Bridge } from "./bridge";
import type { EditorOp, Patch, Snapshot } from "../editor/protocol";
import type { EditorDefinitions } from "../editor/definitions";

export interface AccountUser {
  id: string;
  email: string;
  name: string;
  avatarUrl?: string;
  createdAt: string;
  updatedAt: string;
}

export interface SyncStatus {
  pending: number;
  failed: number;
  failedItems: unknown[];
  connectionState: string;
  syncInProgress: boolean;
  fullSyncInProgress: boolean;
  indicator: string;
}

export class Api {
  constructor(private readonly bridge: Bridge) {}

  private call<T>(method: string, params: unknown = {}): Promise<T> {
    return this.bridge.call<T>(method, params);
  }

  // Application
  appInfo(): Promise<{ name: string; version: string; mode: "desktop" | "web" }> {
    return this.call("app.info", {});
  }
  /**
   * Every mirrored store's current values, keyed by store name, with "Window" ({ title }) and
   * "toasts" (those raised before any view was there), for a view that just connected.
   */
  appStores(): Promise<Record<string, unknown>> {
    return this.call("app.stores", {});
  }

  // Account (the user store's operations and the profile service)
  userLogin(email: string, password: string): Promise<{ user: AccountUser; isNewUser: boolean }> {
    return this.call("user.login", { email, password });
  }
  userRegister(email: string, password: string, name?: string): Promise<{ user: AccountUser; isNewUser: boolean }> {
    return this.call("user.register", { email, password, name });
  }
  userLogout(): Promise<{ success: true }> {
    return this.call("user.logout", {});
  }
  userClearLoginError(): Promise<null> {
    return this.call("user.clearLoginError", {});
  }
  userSetShowAuthDialog(show: boolean): Promise<null> {
    return this.call("user.setShowAuthDialog", { show });
  }
  userUpdateProfile(update: { name?: string; avatar_url?: string }): Promise<{ success: true }> {
    return this.call("user.updateProfile", update);
  }
  profileChangePassword(newPassword: string, confirmPassword: string): Promise<{ success: true }> {
    return this.call("profile.changePassword", { newPassword, confirmPassword });
  }
  profileChangeEmail(newEmail: string): Promise<{ success: true }> {
    return this.call("profile.changeEmail", { newEmail });
  }

  // Sync
  syncStatus(): Promise<SyncStatus> {
    return this.call("sync.status", {});
  }
  syncRecentItems(limit = 25): Promise<unknown[]> {
    return this.call("sync.recentItems", { limit });
  }

  // Scripts and projects
  scriptActive(): Promise<{ id: string; title: string; projectId?: string } | null> {
    return this.call("script.active", {});
  }
  scriptLoadAndActivate(scriptId: string): Promise<unknown> {
    return this.call("script.loadAndActivate", { scriptId });
  }
  projectList(): Promise<unknown[]> {
    return this.call("project.list", {});
  }

  // Editor
  editorSnapshot(): Promise<Snapshot> {
    return this.call("editor.snapshot", {});
  }
  editorApply(version: number, ops: EditorOp[]): Promise<Patch> {
    return this.call("editor.apply", { version, ops });
  }
  editorDefinitions(): Promise<EditorDefinitions> {
    return this.call("editor.definitions", {});
  }
}
