// The floating navigation bar for platform pages. `installFloatingNav` must stay self-contained
// (no imports, no outer names, plain ES2015): its source text is evaluated as a script inside
// pages that know nothing of this bundle.

export const FLOATING_NAV_ID = 'tauri-floating-nav';
export const FONT_AWESOME_PATH = '/ajax/libs/font-awesome/6.5.2/css/all.min.css';

export function installFloatingNav(doc, config) {
    var navId = 'tauri-floating-nav';
    var earlier = doc.getElementById(navId);
    if (earlier) earlier.parentNode.removeChild(earlier);

    var links = doc.querySelectorAll('link[rel="stylesheet"]');
    var hasIcons = false;
    for (var i = 0; i < links.length; i++) {
        if ((links[i].getAttribute('href') || '').indexOf('font-awesome') !== -1) hasIcons = true;
    }
    if (!hasIcons && config.iconCss) {
        var css = doc.createElement('link');
        css.rel = 'stylesheet';
        css.href = config.iconCss;
        if (config.iconCssIntegrity) css.integrity = config.iconCssIntegrity;
        css.crossOrigin = 'anonymous';
        css.referrerPolicy = 'no-referrer';
        (doc.head || doc.documentElement).appendChild(css);
    }

    function icon(name) {
        var el = doc.createElement('i');
        el.className = 'fas ' + name;
        el.setAttribute('aria-hidden', 'true');
        return el;
    }

    var nav = doc.createElement('nav');
    nav.id = navId;
    nav.setAttribute(
        'style',
        'position:fixed;left:0;right:0;bottom:0;z-index:2147483647;display:flex;justify-content:center;' +
            'gap:8px;padding:8px 72px 8px 8px;background:rgba(10,11,30,0.92);' +
            'border-top:1px solid rgba(255,255,255,0.1);font:500 13px/1.2 system-ui,sans-serif;',
    );
    var entries = [
        ['Dashboard', 'fa-home', config.dashboardUrl],
        ['News', 'fa-newspaper', config.baseUrl + '/tauri-news?app=true'],
        ['Purchase', 'fa-shopping-cart', config.baseUrl + '/app-my-purchases?app=true'],
        ['Results', 'fa-chart-line', config.baseUrl + '/app-my-results?app=true'],
        ['Recordings', 'fa-video', config.baseUrl + '/secure-recording?app=true'],
    ];
    // The program catches this address and opens the page shown in the desktop's browser, for
    // what the window cannot do (a live class where the engine has no WebRTC).
    if (config.openInBrowserUrl) {
        entries.push(['Open in browser', 'fa-up-right-from-square', config.openInBrowserUrl]);
    }
    for (var j = 0; j < entries.length; j++) {
        var a = doc.createElement('a');
        a.href = entries[j][2];
        a.setAttribute(
            'style',
            'display:flex;flex-direction:column;align-items:center;gap:4px;min-width:72px;padding:6px 10px;' +
                'color:#a8a9c1;text-decoration:none;border-radius:10px;',
        );
        a.appendChild(icon(entries[j][1]));
        var label = doc.createElement('span');
        label.textContent = entries[j][0];
        a.appendChild(label);
        nav.appendChild(a);
    }
    var home = doc.createElement('a');
    home.href = config.dashboardUrl;
    home.title = 'Dashboard';
    home.setAttribute(
        'style',
        'position:absolute;right:12px;bottom:8px;width:48px;height:48px;border-radius:50%;display:flex;' +
            'align-items:center;justify-content:center;color:#fff;text-decoration:none;' +
            'background:linear-gradient(135deg,#667eea 0%,#764ba2 100%);',
    );
    home.appendChild(icon('fa-home'));
    nav.appendChild(home);
    (doc.body || doc.documentElement).appendChild(nav);
}

// The bar as a script text that runs in any page.
export function floatingNavScript(config) {
    return '(' + installFloatingNav.toString() + ')(document, ' + JSON.stringify(config) + ');';
}
