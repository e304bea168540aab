// The three tabs' contents, drawn from the core's figures with the dialog's texts.

import { AlignLeft, ArrowRight, Clapperboard, Clock, FileText, Film, Heading2, MessageSquare, Parentheses, User, Users, type LucideIcon } from "lucide-react";
import type { ReactNode } from "react";
import type { ScriptStatistics } from "../../bridge/api";
import { HorizontalBarChart, RingChart, type ChartItem } from "./charts";
import { entityColor, type StatisticsTexts } from "./statistics_texts";

const DIALOGUE_COLOR = "hsl(220 70% 50%)";
const ACTION_COLOR = "hsl(160 60% 45%)";

const TYPE_ICONS: Record<string, LucideIcon> = {
  heading: Clapperboard,
  subheading: Heading2,
  action: AlignLeft,
  character: User,
  dialogue: MessageSquare,
  parenthetical: Parentheses,
  transition: ArrowRight,
};

function Card({ icon: Icon, label, value, note }: { icon: LucideIcon; label: string; value: string; note?: string }) {
  return (
    <div className="pl-statistics-card">
      <div className="pl-statistics-card-label"><Icon size={16} aria-hidden="true" />{label}</div>
      <div className="pl-statistics-card-value">{value}</div>
      {note ? <div className="pl-statistics-card-note">{note}</div> : null}
    </div>
  );
}

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="pl-statistics-section">
      <h3 className="pl-statistics-heading">{title}</h3>
      {children}
    </section>
  );
}

export function OverviewPanel({ stats, texts }: { stats: ScriptStatistics; texts: StatisticsTexts }) {
  const { text } = texts;
  const ring: ChartItem[] = [
    { label: text("dialogue"), value: stats.dialogueWords, color: DIALOGUE_COLOR, tooltip: `${text("dialogue")}: ${texts.number(stats.dialogueWords)}` },
    { label: text("action"), value: stats.actionWords, color: ACTION_COLOR, tooltip: `${text("action")}: ${texts.number(stats.actionWords)}` },
  ];
  return (
    <>
      <div className="pl-statistics-cards">
        <Card icon={FileText} label={text("pages")} value={texts.number(stats.pages)} note={texts.words(stats.totalWords)} />
        <Card icon={Clock} label={text("runtime")} value={stats.runtimeText} note={text("estimated")} />
        <Card icon={Film} label={text("scenes")} value={texts.number(stats.scenes)} note={`~${texts.words(stats.averageSceneLength)} ${text("average")}`} />
        <Card icon={Users} label={text("characters")} value={texts.number(stats.characters)} />
      </div>
      <Section title={text("dialogueVsAction")}>
        <div className="pl-statistics-ring-row">
          <RingChart items={ring} label={text("dialogueVsAction")} describedBy="pl-statistics-balance" />
          <div id="pl-statistics-balance" className="pl-statistics-legend">
            <ul className="pl-statistics-plain-list">
              <li><span className="pl-statistics-dot" style={{ background: DIALOGUE_COLOR }} aria-hidden="true" />{`${text("dialogue")} ${texts.percent(stats.dialoguePercent)}`}</li>
              <li><span className="pl-statistics-dot" style={{ background: ACTION_COLOR }} aria-hidden="true" />{`${text("action")} ${texts.percent(stats.actionPercent)}`}</li>
            </ul>
            <hr className="pl-rule" />
            <p>{`${text("dialogue")}: ${texts.words(stats.dialogueWords)}`}</p>
            <p>{`${text("action")}: ${texts.words(stats.actionWords)}`}</p>
          </div>
        </div>
      </Section>
      <Section title={text("contentBreakdown")}>
        {stats.elementRows.length === 0 ? (
          <p className="pl-statistics-empty">{text("noContentData")}</p>
        ) : (
          <ul className="pl-statistics-rows">
            {stats.elementRows.map((row) => {
              const Icon = TYPE_ICONS[row.type] ?? FileText;
              return (
                <li key={row.type}>
                  <span className="pl-statistics-row-name"><Icon size={14} aria-hidden="true" />{texts.elementType(row.type)}</span>
                  <span className="pl-statistics-row-figure">{`${texts.blocks(row.blocks)} (${texts.percent(row.percent)})`}</span>
                </li>
              );
            })}
          </ul>
        )}
      </Section>
      {stats.longestScene && stats.shortestScene ? (
        <Section title={text("sceneExtremes")}>
          <div className="pl-statistics-extremes">
            {([["longestScene", stats.longestScene], ["shortestScene", stats.shortestScene]] as const).map(([key, scene]) => (
              <div key={key} className="pl-statistics-extreme">
                <div className="pl-statistics-card-label">{text(key)}</div>
                <div className="pl-statistics-extreme-title" title={scene.title} translate="no">{scene.title}</div>
                <div className="pl-statistics-card-note">{texts.words(scene.words)}</div>
              </div>
            ))}
          </div>
        </Section>
      ) : null}
    </>
  );
}

function EntityList({ id, rows }: { id: string; rows: { id: string; name: string; figure: string; color: string }[] }) {
  return (
    <ol id={id} className="pl-statistics-entities">
      {rows.map((row, index) => (
        <li key={row.id}>
          <span className="pl-statistics-rank">{`${index + 1}.`}</span>
          <span className="pl-statistics-dot" style={{ background: row.color }} aria-hidden="true" />
          <span className="pl-statistics-entity-name" translate="no">{row.name}</span>
          <span className="pl-statistics-row-figure">{row.figure}</span>
        </li>
      ))}
    </ol>
  );
}

export function CharactersPanel({ stats, texts }: { stats: ScriptStatistics; texts: StatisticsTexts }) {
  const { text } = texts;
  const bars: ChartItem[] = stats.characterChart.map((bar) => ({
    label: bar.label,
    value: bar.words,
    color: entityColor(bar),
    tooltip: `${bar.name}\n${texts.words(bar.words)}\n${texts.dialogueBlocks(bar.blocks)}`,
  }));
  return (
    <>
      <Section title={text("dialogueDistribution")}>
        {bars.length === 0 ? (
          <p className="pl-statistics-empty pl-statistics-empty-chart">{text("noCharacterDialogueData")}</p>
        ) : (
          <HorizontalBarChart items={bars} height={300} label={text("dialogueDistribution")} describedBy="pl-statistics-characters" />
        )}
      </Section>
      {stats.characterRows.length > 0 ? (
        <Section title={text("allCharacters")}>
          <EntityList id="pl-statistics-characters" rows={stats.characterRows.map((row) => ({
            id: row.id, name: row.name, color: entityColor(row), figure: `${texts.words(row.words)} (${texts.percent(row.percent)})`,
          }))} />
        </Section>
      ) : null}
    </>
  );
}

export function LocationsPanel({ stats, texts }: { stats: ScriptStatistics; texts: StatisticsTexts }) {
  const { text } = texts;
  const bars: ChartItem[] = stats.locationChart.map((bar) => ({
    label: bar.label,
    value: bar.scenes,
    color: entityColor(bar),
    tooltip: `${bar.name}\n${texts.scenes(bar.scenes)}`,
  }));
  return (
    <>
      <Section title={text("locationUsage")}>
        {bars.length === 0 ? (
          <p className="pl-statistics-empty">{text("noLocationData")}</p>
        ) : (
          <HorizontalBarChart items={bars} height={280} label={text("locationUsage")} describedBy="pl-statistics-locations" />
        )}
      </Section>
      {stats.locationRows.length > 0 ? (
        <Section title={text("allLocations")}>
          <EntityList id="pl-statistics-locations" rows={stats.locationRows.map((row) => ({
            id: row.id, name: row.name, color: entityColor(row), figure: `${texts.scenes(row.scenes)} (${texts.percent(row.percent)})`,
          }))} />
        </Section>
      ) : null}
    </>
  );
}
