// A titled card of the settings pages, and the page heading above the cards.

import { useId, type ReactNode } from "react";

export function SettingsPageHeading({ title, description }: { title: string; description: string }) {
  return (
    <header className="pl-settings-page-heading">
      <h2 className="pl-settings-page-title">{title}</h2>
      <p className="pl-settings-page-description">{description}</p>
    </header>
  );
}

export function SettingsCard({ title, description, children }: { title: string; description?: string; children: ReactNode }) {
  const titleId = useId();
  return (
    <section className="pl-settings-card" aria-labelledby={titleId}>
      <h3 className="pl-settings-card-title" id={titleId}>{title}</h3>
      {description ? <p className="pl-settings-card-description">{description}</p> : null}
      <div className="pl-settings-card-body">{children}</div>
    </section>
  );
}
