// Fixed content of the dashboard. Subject paths carry the platform's own category numbers, which
// do not follow the tile order.

export const QUICK_ACCESS = [
    { id: 'certificate', title: 'Certificate Level', subtitle: 'Foundation preparation', icon: 'fa-certificate', background: 'linear-gradient(135deg, #667eea 0%, #764ba2 100%)', path: '/CertificateLevel', delay: '0.1s' },
    { id: 'professional', title: 'Professional Level', subtitle: 'Advanced courses', icon: 'fa-user-tie', background: 'linear-gradient(135deg, #f093fb 0%, #f5576c 100%)', path: '/ProfessionalLevel', delay: '0.2s' },
    { id: 'advance', title: 'Advance Level', subtitle: 'Expert courses', icon: 'fa-trophy', background: 'linear-gradient(135deg, #FA8BFF 0%, #2BD2FF 100%)', path: '/AdvancedLevel', delay: '0.3s' },
    { id: 'services', title: 'Our Services', subtitle: 'What we offer', icon: 'fa-concierge-bell', background: 'linear-gradient(135deg, #11998e 0%, #38ef7d 100%)', path: '/our-services', delay: '0.4s' },
    { id: 'courses', title: 'All Courses', subtitle: 'Browse our catalog', icon: 'fa-book-open', background: 'linear-gradient(135deg, #3494E6 0%, #EC6EAD 100%)', path: '/secured-courses', delay: '0.5s' },
    { id: 'live', title: 'Live Online Class', subtitle: 'Join interactive sessions', icon: 'fa-broadcast-tower', background: 'linear-gradient(135deg, #ee0979 0%, #ff6a00 100%)', path: '/live', delay: '0.6s' },
    { id: 'community', title: 'Community Learning', subtitle: 'Learn with peers', icon: 'fa-users-cog', background: 'linear-gradient(135deg, #8B5CF6 0%, #EC4899 100%)', path: '/CBLP', delay: '0.7s' },
    { id: 'reviews', title: 'Video Reviews', subtitle: 'Student testimonials', icon: 'fa-video', background: 'linear-gradient(135deg, #f857a6 0%, #ff5858 100%)', path: '/success-story', delay: '0.8s' },
];

export const STATISTICS = [
    { label: 'Active Learners', value: '7,000+', icon: 'fa-users', color: '#3498db' },
    { label: 'Success Stories', value: '1,000+', icon: 'fa-trophy', color: '#2ecc71' },
    { label: 'Practice Questions', value: '100,000+', icon: 'fa-file-alt', color: '#e74c3c' },
    { label: 'Professional Courses', value: '100+', icon: 'fa-graduation-cap', color: '#f39c12' },
];

export const SUBJECTS = [
    { id: 1, title: 'Assurance', icon: 'fa-shield-alt', color: '#e74c3c', path: '/exam?cat=2' },
    { id: 2, title: 'Accounting', icon: 'fa-calculator', color: '#3498db', path: '/exam?cat=3' },
    { id: 3, title: 'Business, Technology and Finance', icon: 'fa-chart-line', color: '#2ecc71', path: '/exam?cat=4' },
    { id: 4, title: 'Management Information', icon: 'fa-info-circle', color: '#f39c12', path: '/exam?cat=5' },
    { id: 5, title: 'Principles of Taxation', icon: 'fa-receipt', color: '#9b59b6', path: '/exam?cat=6' },
    { id: 6, title: 'Business Laws', icon: 'fa-gavel', color: '#e67e22', path: '/exam?cat=7' },
    { id: 7, title: 'Information Technology', icon: 'fa-laptop-code', color: '#1abc9c', path: '/exam?cat=8' },
    { id: 8, title: 'Audit and Assurance', icon: 'fa-clipboard-check', color: '#34495e', path: '/exam?cat=10' },
    { id: 9, title: 'Financial Accounting and Reporting', icon: 'fa-file-invoice-dollar', color: '#16a085', path: '/exam?cat=11' },
    { id: 10, title: 'Business Strategy and Technology', icon: 'fa-chess', color: '#c0392b', path: '/exam?cat=12' },
    { id: 11, title: 'Financial Management', icon: 'fa-coins', color: '#8e44ad', path: '/exam?cat=13' },
    { id: 12, title: 'Business Planning: Taxation & Compliance', icon: 'fa-file-contract', color: '#d35400', path: '/exam?cat=15' },
    { id: 13, title: 'Corporate Laws & Practices', icon: 'fa-building', color: '#27ae60', path: '/exam?cat=14' },
    { id: 14, title: 'IT Governance', icon: 'fa-network-wired', color: '#2980b9', path: '/exam?cat=16' },
    { id: 15, title: 'Corporate Reporting', icon: 'fa-chart-line', color: '#7f8c8d', path: '/exam?cat=19' },
    { id: 16, title: 'Strategic Business Management and Leadership', icon: 'fa-chess-king', color: '#95a5a6', path: '/exam?cat=20' },
    { id: 17, title: 'Case Study', icon: 'fa-book-reader', color: '#e74c3c', path: '/exam?cat=18' },
];

export const BOTTOM_NAV = [
    { id: 'dashboard', icon: 'fa-home', label: 'Dashboard', path: null },
    { id: 'news', icon: 'fa-newspaper', label: 'News', path: '/tauri-news' },
    { id: 'purchase', icon: 'fa-shopping-cart', label: 'Purchase', path: '/tauri-my-purchases' },
    { id: 'results', icon: 'fa-chart-line', label: 'Results', path: '/tauri-app-my-results' },
    { id: 'recordings', icon: 'fa-video', label: 'Recordings', path: '/secure-tauri-recording' },
];

export const VIEW_ALL_COURSES_PATH = '/securedcourses';
export const USER_PATH = '/user';
