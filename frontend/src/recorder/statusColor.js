export function statusColor(status) {
    if (status.includes('✅')) return '#2ecc71';
    if (status.includes('❌')) return '#e74c3c';
    if (status.includes('⚠️')) return '#f39c12';
    return '#ffffff';
}
