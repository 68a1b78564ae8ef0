export function LoadingScreen({ text }) {
    return (
        <div className="loading-screen" role="status">
            <div className="spinner" />
            <p>{text}</p>
        </div>
    );
}
