import { QUICK_ACCESS, STATISTICS, SUBJECTS } from '../data/dashboard.js';

export function StatisticsCards() {
    return (
        <section className="stats-grid">
            {STATISTICS.map((stat, n) => (
                <div key={stat.label} className="stat-card enter" style={{ animationDelay: `${n * 0.1}s` }}>
                    <div className="stat-icon" style={{ color: stat.color, background: `${stat.color}20` }}>
                        <i aria-hidden="true" className={`fas ${stat.icon}`} />
                    </div>
                    <div>
                        <div className="stat-value">{stat.value}</div>
                        <div className="stat-label">{stat.label}</div>
                    </div>
                </div>
            ))}
        </section>
    );
}

export function QuickAccess({ onOpen, onViewAll }) {
    return (
        <section className="section">
            <div className="section-header">
                <h3>Quick Access</h3>
                <button type="button" className="view-all" onClick={onViewAll}>
                    View All Courses <i aria-hidden="true" className="fas fa-arrow-right" />
                </button>
            </div>
            <div className="quick-grid">
                {QUICK_ACCESS.map((card) => (
                    <button
                        type="button"
                        key={card.id}
                        className="quick-card enter"
                        style={{ background: card.background, animationDelay: card.delay }}
                        onClick={() => onOpen(card.path)}
                    >
                        <i aria-hidden="true" className={`fas ${card.icon} quick-icon`} />
                        <span className="quick-title">{card.title}</span>
                        <span className="quick-subtitle">{card.subtitle}</span>
                    </button>
                ))}
            </div>
        </section>
    );
}

export function Subjects({ onOpen }) {
    return (
        <section className="section">
            <div className="section-header">
                <h3>All Subjects</h3>
            </div>
            <div className="subject-grid">
                {SUBJECTS.map((subject) => (
                    <button
                        type="button"
                        key={subject.id}
                        className="subject-tile enter"
                        style={{ animationDelay: `${0.1 + subject.id * 0.05}s` }}
                        onClick={() => onOpen(subject.path)}
                    >
                        <span className="subject-icon" style={{ color: subject.color, background: `${subject.color}20` }}>
                            <i aria-hidden="true" className={`fas ${subject.icon}`} />
                        </span>
                        <span className="subject-title">{subject.title}</span>
                    </button>
                ))}
            </div>
        </section>
    );
}
