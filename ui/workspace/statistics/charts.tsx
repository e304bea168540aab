// The dialog's two kinds of chart, drawn as SVG by Chartist: the dialogue-versus-action ring and
// the horizontal bar charts of characters and locations. Each slice and bar carries its tooltip
// (an SVG title) and its colour; the chart is an image named by its heading and described by the
// list beside it that holds the same figures.

import { BarChart, PieChart, polarToCartesian, SvgPath } from "chartist";
import { useEffect, useRef } from "react";

export interface ChartItem {
  label: string;
  value: number;
  color: string;
  tooltip: string;
}

interface ChartProps {
  items: ChartItem[];
  label: string;
  describedBy: string;
}

// Through the element's style object: the page's content-security policy refuses style attributes.
function styled(element: { getNode<T extends Element = Element>(): T }, stroke: string, width: number) {
  const node = element.getNode<SVGElement>();
  node.style.stroke = stroke;
  node.style.strokeWidth = `${width}px`;
}

const RING_GAP_DEGREES = 2;

/** A ring 140 px square: inner radius 35, outer 60, 2° between the slices. */
export function RingChart({ items, label, describedBy }: ChartProps) {
  const host = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!host.current) return;
    const chart = new PieChart(
      host.current,
      { series: items.map((item) => item.value) },
      { donut: true, donutWidth: 25, width: 140, height: 140, chartPadding: 10, showLabel: false },
    );
    chart.on("draw", (data) => {
      if (data.type !== "slice") return;
      const item = items[data.index];
      styled(data.element, item.color, 25);
      // Each end of a slice gives up half the gap, when there is more than one slice.
      const shown = items.filter((i) => i.value > 0).length;
      if (shown > 1) {
        const half = RING_GAP_DEGREES / 2;
        const from = data.startAngle + half;
        const to = data.endAngle - half;
        if (to > from) {
          const start = polarToCartesian(data.center.x, data.center.y, data.radius, from);
          const end = polarToCartesian(data.center.x, data.center.y, data.radius, to);
          const arc = new SvgPath(false).move(end.x, end.y).arc(data.radius, data.radius, 0, Number(to - from > 180), 0, start.x, start.y);
          data.element.attr({ d: arc.stringify() });
        }
      }
      data.element.elem("title").text(item.tooltip);
    });
    return () => void chart.detach();
  }, [items]);
  return <div ref={host} className="pl-statistics-ring" role="img" aria-label={label} aria-describedby={describedBy} />;
}

/** Horizontal bars, the first item on top, at most 24 px thick. */
export function HorizontalBarChart({ items, label, describedBy, height }: ChartProps & { height: number }) {
  const host = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!host.current) return;
    // Chartist draws the first label at the bottom: the items go in reversed.
    const reversed = [...items].reverse();
    const thickness = Math.min(24, Math.floor((height - 40) / Math.max(1, items.length)) - 6);
    const chart = new BarChart(
      host.current,
      { labels: reversed.map((item) => item.label), series: [reversed.map((item) => item.value)] },
      {
        horizontalBars: true,
        height,
        chartPadding: { top: 8, right: 16, bottom: 0, left: 0 },
        axisY: { offset: 120, showGrid: false },
        axisX: { onlyInteger: true },
        low: 0,
      },
    );
    chart.on("draw", (data) => {
      if (data.type !== "bar") return;
      const item = reversed[data.index];
      styled(data.element, item.color, thickness);
      data.element.elem("title").text(item.tooltip);
    });
    return () => void chart.detach();
  }, [items, height]);
  return <div ref={host} className="pl-statistics-bars" style={{ height }} role="img" aria-label={label} aria-describedby={describedBy} />;
}
