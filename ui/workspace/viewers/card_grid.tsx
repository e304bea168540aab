// The grid the list views share: a header with the view's title, whose items they are and how
// many, then one card per item (1 to 4 columns as the width grows), or the view's empty notice.
// The cards come in the order the core sent; pressing a card (its name included) opens it. A
// card's own control (the favourite star) has its place kept, and shows while the pointer moves
// over the card or the card holds the focus. A long name is cut to two lines, and shown whole on
// hover (its tooltip) and while the card has the focus.

import type { ReactNode } from "react";
import { GridList, GridListItem } from "react-aria-components";
import { usePointerReveal } from "./pointer_reveal";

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

export function CardGrid({ icon, title, owner, countText, cards, onOpen, empty }: CardGridProps) {
  const { revealed, bind } = usePointerReveal();
  return (
    <section className="pl-viewer" aria-label={title}>
      <header className="pl-viewer-header">
        {icon}
        <h1 className="pl-viewer-title">{title}</h1>
        {owner ? <span className="pl-viewer-owner pl-name" dir="auto" title={owner} translate="no">{owner}</span> : null}
        <span className="pl-viewer-count">{countText}</span>
      </header>
      {cards.length === 0 ? (
        <div className="pl-viewer-empty">
          <h2 dir="auto">{empty.title}</h2>
          <p>{empty.description}</p>
          {empty.action}
        </div>
      ) : (
        <GridList aria-label={title} layout="grid" className="pl-card-grid" items={cards} dependencies={[revealed]} onAction={(key) => onOpen(String(key))}>
          {(card) => (
            <GridListItem id={card.id} textValue={card.title} className="pl-card">
              <div className="pl-card-body" data-pointer={revealed === card.id || undefined} {...bind(card.id)}>
                <div className="pl-card-text">
                  <div className="pl-card-title pl-name" dir="auto" title={card.title} translate="no">{card.title}</div>
                  {card.lines.map((line, i) => <div key={i} className="pl-card-line" dir="auto">{line}</div>)}
                </div>
                {card.extra ? <div className="pl-card-controls pl-reveal">{card.extra}</div> : null}
              </div>
            </GridListItem>
          )}
        </GridList>
      )}
    </section>
  );
}
