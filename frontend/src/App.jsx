import { useCallback, useEffect, useState } from 'react';
import { createTicker } from './ambient.js';
import { Backdrop } from './components/Backdrop.jsx';
import { BottomNav } from './components/BottomNav.jsx';
import { DevicePanel } from './components/DevicePanel.jsx';
import { Header } from './components/Header.jsx';
import { LearningTime } from './components/LearningTime.jsx';
import { LoadingScreen } from './components/LoadingScreen.jsx';
import { Particles } from './components/Particles.jsx';
import { QuickAccess, StatisticsCards, Subjects } from './components/Sections.jsx';
import { USER_PATH, VIEW_ALL_COURSES_PATH } from './data/dashboard.js';
import { greetingFor } from './greeting.js';
import { useMotionPaused } from './motion.js';
import { openPlatformPage } from './navigation/openPlatformPage.js';

function isReturn(win) {
    return new URLSearchParams(win.location.search).get('return') === 'true';
}

export function App({ invoke, recorder, win = window, openPage = openPlatformPage }) {
    const [greeting] = useState(() => greetingFor(new Date().getHours()));
    const [activeNav, setActiveNav] = useState('dashboard');
    const [leaving, setLeaving] = useState(false);
    const [device, setDevice] = useState(null);
    const [initialising, setInitialising] = useState(() => !isReturn(win));
    const [panelOpen, setPanelOpen] = useState(false);
    const paused = useMotionPaused(win);
    const [ticker] = useState(() => createTicker({ win }));
    useEffect(() => {
        ticker.setRunning(!paused);
        return () => ticker.setRunning(false);
    }, [ticker, paused]);

    useEffect(() => {
        let live = true;
        invoke('get_device_info')
            .then((info) => {
                if (!live) return;
                setDevice(info);
                recorder.setDeviceInfo(info);
            })
            .catch((error) => console.error('Device auth error:', error))
            .finally(() => live && setInitialising(false));
        if (isReturn(win)) {
            setLeaving(false);
            win.history.replaceState(null, '', '/');
        }
        recorder.start();
        return () => {
            live = false;
            recorder.dispose();
        };
    }, [invoke, recorder, win]);

    // The platform page replaces this one, so the dashboard session is saved before it opens.
    const open = useCallback(
        async (path) => {
            setLeaving(true);
            await recorder.leave();
            openPage(path, device, win);
        },
        [device, win, openPage, recorder],
    );

    const selectNav = (entry) => {
        setActiveNav(entry.id);
        if (entry.path) open(entry.path);
        else setLeaving(false);
    };

    if (initialising) return <LoadingScreen text="Initializing secure app..." />;
    if (leaving) return <LoadingScreen text="Loading secure content..." />;

    return (
        <div className={`app${paused ? ' motion-paused' : ''}`}>
            <Backdrop win={win} />
            <Particles ticker={ticker} win={win} />
            <main className="content">
                <Header greeting={greeting} ticker={ticker} onDeviceInfo={() => setPanelOpen(true)} onUser={() => open(USER_PATH)} />
                <StatisticsCards />
                <QuickAccess onOpen={open} onViewAll={() => open(VIEW_ALL_COURSES_PATH)} />
                <Subjects onOpen={open} />
                <LearningTime invoke={invoke} recorder={recorder} confirm={(text) => win.confirm(text)} />
            </main>
            <BottomNav active={activeNav} onSelect={selectNav} />
            {panelOpen && <DevicePanel device={device} recorder={recorder} onClose={() => setPanelOpen(false)} />}
        </div>
    );
}
