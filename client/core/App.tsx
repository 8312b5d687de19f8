/** Root view. Until the session and view gate land it shows the sign-in form only. */
export function App() {
  return (
    <main className="auth-screen">
      <form className="auth-card">
        <h1>Вход</h1>
        <label>
          Электронная почта
          <input type="email" name="email" autoComplete="email" />
        </label>
        <label>
          Пароль
          <input type="password" name="password" autoComplete="current-password" />
        </label>
        <button type="submit">Войти</button>
      </form>
    </main>
  );
}
