import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from 'react';
import { chartCeiling, dayLabel, learningDuration, learningSummary } from '../learning/learningTime.js';

export const CLEAR_HISTORY_QUESTION =
    'Clear your learning history on this device? The platform keeps the time it has received.';

// Drawn at its own size (the chart's CSS height equals CHART.height), centred in the card's width.
const CHART = { width: 1000, height: 200, top: 24, bottom: 30, bar: 64 };

// The last seven days as bars: what the platform has, and on top of it what waits to upload.
// Drawn once per change of data; nothing in it moves at rest.
function WeekChart({ summary }) {
    const ceiling = chartCeiling(summary.largest);
    const plot = CHART.height - CHART.top - CHART.bottom;
    const slot = CHART.width / summary.days.length;
    const height = (seconds) => (seconds / ceiling) * plot;
    const base = CHART.top + plot;
    return (
        <svg className="week-chart" viewBox={`0 0 ${CHART.width} ${CHART.height}`} aria-hidden="true" focusable="false">
            <defs>
                <linearGradient id="accepted-fill" x1="0" y1="0" x2="0" y2="1">
                    <stop offset="0%" stopColor="#667eea" />
                    <stop offset="100%" stopColor="#764ba2" />
                </linearGradient>
            </defs>
            <text className="chart-scale" x="0" y="14">
                {learningDuration(ceiling)}
            </text>
            <line className="chart-grid" x1="0" x2={CHART.width} y1={CHART.top} y2={CHART.top} />
            <line className="chart-grid" x1="0" x2={CHART.width} y1={base} y2={base} />
            {summary.days.map((day, n) => {
                const x = n * slot + (slot - CHART.bar) / 2;
                const accepted = height(day.accepted);
                const waiting = height(day.waiting);
                const today = n === summary.days.length - 1;
                return (
                    <g key={day.date}>
                        <rect className="bar-track" x={x} y={CHART.top} width={CHART.bar} height={plot} rx="8" />
                        {accepted > 0 && (
                            <rect className="bar-accepted" x={x} y={base - accepted} width={CHART.bar} height={accepted} rx="8" />
                        )}
                        {waiting > 0 && (
                            <rect
                                className="bar-waiting"
                                x={x}
                                y={base - accepted - waiting}
                                width={CHART.bar}
                                height={waiting}
                                rx="8"
                            />
                        )}
                        <text className={`chart-day${today ? ' today' : ''}`} x={x + CHART.bar / 2} y={CHART.height - 10}>
                            {today ? 'Today' : dayLabel(day.ms)}
                        </text>
                    </g>
                );
            })}
        </svg>
    );
}

// "Your learning time": today, this week and the last seven days, from the program's history of
// what the platform accepted and the seconds still waiting. Loaded when the dashboard opens and
// again after each sync; no timer runs.
export function LearningTime({ invoke, recorder, confirm = (text) => window.confirm(text), now = () => Date.now() }) {
    const state = useSyncExternalStore(recorder.subscribe, recorder.getState);
    const [history, setHistory] = useState(null);
    const [failed, setFailed] = useState(false);

    const load = useCallback(() => {
        invoke('get_learning_history')
            .then((answer) => {
                setHistory(answer);
                setFailed(false);
            })
            .catch((error) => {
                console.error('Failed to load learning history:', error);
                setFailed(true);
            });
    }, [invoke]);

    useEffect(load, [load]);
    const wasSyncing = useRef(state.syncing);
    useEffect(() => {
        if (wasSyncing.current && !state.syncing) load();
        wasSyncing.current = state.syncing;
    }, [state.syncing, load]);

    const clearHistory = async () => {
        if (!confirm(CLEAR_HISTORY_QUESTION)) return;
        try {
            await invoke('clear_learning_history');
        } catch (error) {
            console.error('Failed to clear learning history:', error);
        }
        load();
    };

    const summary = learningSummary(history, state.timeData, now());
    return (
        <section className="section learning-time" aria-labelledby="learning-time-title">
            <div className="section-header">
                <h3 id="learning-time-title">Your learning time</h3>
                <button
                    type="button"
                    className="view-all"
                    onClick={clearHistory}
                    disabled={!history || history.days.length === 0}
                >
                    Clear history <i aria-hidden="true" className="fas fa-trash-alt" />
                </button>
            </div>
            <div className="learning-card enter">
                <div className="learning-totals">
                    <div>
                        <div className="stat-value">{learningDuration(summary.today)}</div>
                        <div className="stat-label">Today</div>
                    </div>
                    <div>
                        <div className="stat-value">{learningDuration(summary.week)}</div>
                        <div className="stat-label">This week</div>
                    </div>
                    <ul className="chart-legend" aria-label="Legend">
                        <li>
                            <span className="swatch accepted" aria-hidden="true" /> On the platform
                        </li>
                        <li>
                            <span className="swatch waiting" aria-hidden="true" /> Waiting to upload
                        </li>
                    </ul>
                </div>
                {/* The note lies over the empty bars, not below them: the card keeps its height
                    when the first seconds arrive, and the page with it, so that the glow behind
                    the whole page is not drawn again for a change down here. */}
                <div className="learning-chart">
                    <WeekChart summary={summary} />
                    {summary.empty && (
                        <p
                            className="learning-empty"
                            style={{ top: CHART.top, height: CHART.height - CHART.top - CHART.bottom }}
                        >
                            {failed
                                ? 'Your learning history could not be loaded.'
                                : 'Time you study shows here once it reaches the platform.'}
                        </p>
                    )}
                </div>
                {/* Hidden in a box of its own: a table takes the width of its content whatever its own
                    width says, and would stick out of the page. */}
                <div className="visually-hidden">
                    <table>
                        <caption>Learning time, last 7 days</caption>
                        <thead>
                            <tr>
                                <th scope="col">Day</th>
                                <th scope="col">On the platform</th>
                                <th scope="col">Waiting to upload</th>
                            </tr>
                        </thead>
                        <tbody>
                            {summary.days.map((day) => (
                                <tr key={day.date}>
                                    <th scope="row">{day.date}</th>
                                    <td>{learningDuration(day.accepted)}</td>
                                    <td>{learningDuration(day.waiting)}</td>
                                </tr>
                            ))}
                        </tbody>
                    </table>
                </div>
            </div>
        </section>
    );
}
