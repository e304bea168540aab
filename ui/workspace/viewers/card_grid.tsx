// The grid the list views share: a header with the view's title, whose items they are and how
// many, then one card per item (1 to 4 columns as the width grows), or the view's empty notice.

import type { ReactNode } from "react";
import { GridList, GridListItem } from "react-aria-components";

export interface Card {
  id: string;
  title: string;
  lines: string[];
  /** A control on the card besides opening it (the favourite star). */
  extra?: ReactNode;
}

export interface CardGridProps {
  icon: ReactNode;
  title: string;
  owner: string | null;
  countText: string;
  cards: Card[];
  onOpen: (id: string) => void;
  empty: { title: string; description: string; action?: ReactNode };
}

/** "1 script", "3 scripts". */
export function counted(count: number, singular: string, plural: string): string {
  return `${count} ${count === 1 ? singular : plural}`;
}

export function CardGrid({ icon, title, owner, countText, cards, onOpen, empty }: CardGridProps) {
  return (
    <section className="pl-viewer" aria-label={title}>
      <header className="pl-viewer-header">
        {icon}
        <h1 className="pl-viewer-title">{title}</h1>
        {owner ? <span className="pl-viewer-owner" translate="no">{owner}</span> : null}
        <span className="pl-viewer-count">{countText}</span>
      </header>
      {cards.length === 0 ? (
        <div className="pl-viewer-empty">
          <h2>{empty.title}</h2>
          <p>{empty.description}</p>
          {empty.action}
        </div>
      ) : (
        <GridList aria-label={title} layout="grid" className="pl-card-grid" items={cards} onAction={(key) => onOpen(String(key))}>
          {(card) => (
            <GridListItem id={card.id} textValue={card.title} className="pl-card">
              <div className="pl-card-title" translate="no">{card.title}</div>
              {card.lines.map((line, i) => <div key={i} className="pl-card-line">{line}</div>)}
              {card.extra}
            </GridListItem>
          )}
        </GridList>
      )}
    </section>
  );
}
