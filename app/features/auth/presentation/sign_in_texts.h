/*
 * Holds the wording of the sign-in pages as shared string constants, each of which doubles as a
 * lookup key. Changing a letter, space or punctuation mark here therefore changes the key, and the
 * text table has to change with it. Texts with `%1` take their value after the lookup, so their
 * translations must keep the placeholder. Being `inline`, each constant is a single object for the
 * whole program, however many sources include the header.
 */
#pragma once

#include <QString>

// The sign-in pages' own texts, in Portuguese: the keys of the interface text table, shown
// through the translator.
namespace trivalo::auth::sign_in_texts {

// Above every sign-in page while the system key store cannot be read.
inline const QString keyStoreUnavailable = QStringLiteral(
    "O cofre de chaves do sistema não está disponível, por isso a sessão não pode ser guardada. No Linux, "
    "inicie e desbloqueie um serviço de segredos (como o chaveiro da área de trabalho) e abra o Trivalo "
    "novamente.");

// The configured page.
inline const QString policyFailed = QStringLiteral("Não foi possível carregar as opções de acesso.");
inline const QString tryAgain = QStringLiteral("Tentar novamente");
inline const QString adminMustConfigure =
    QStringLiteral("O administrador precisa configurar o acesso a esta instalação.");
inline const QString refresh = QStringLiteral("Atualizar");

// The code form.
inline const QString titleEntry = QStringLiteral("Entrar no Trivalo");
inline const QString titleCode = QStringLiteral("Confirmar código");
inline const QString titleProfile = QStringLiteral("Criar seu perfil");
inline const QString demoExpiry = QStringLiteral("Contas criadas nesta demonstração expiram após três dias.");
inline const QString describeEmail = QStringLiteral("Enviaremos um código ao seu e-mail.");
inline const QString describeSms = QStringLiteral("Enviaremos um código por SMS.");
// Announces that the mail itself is in English, whatever language the interface uses.
inline const QString describeDemoEmailOnly =
    QStringLiteral("Para criar sua conta, você receberá um e-mail em inglês com um código de seis dígitos.");
// Names two channels in order, WhatsApp first and SMS on request; `sendBySms` and `checkWhatsApp`
// use the same pair.
inline const QString describeDidit =
    QStringLiteral("Você receberá um código pelo WhatsApp. Se ele não chegar, poderá pedir por SMS.");
inline const QString describeDemoPhone =
    QStringLiteral("Digite um número de telefone válido. Nenhum SMS será enviado.");
inline const QString emailLabel = QStringLiteral("E-mail");
// The length is written into the text, here and in `sixDigits`, and matches what `sixDigitCode`
// keeps of the input.
inline const QString codeLabel = QStringLiteral("Código de 6 dígitos");
inline const QString nameLabel = QStringLiteral("Nome");
inline const QString usernameLabel = QStringLiteral("Nome de usuário (opcional)");
inline const QString phoneLabel = QStringLiteral("Telefone");
// "DDD" is the Brazilian area code, so the hint asks for the national number alone; the calling
// code stands before the field as a fixed prefix.
inline const QString phoneHintBrazil = QStringLiteral("DDD e número");
inline const QString phoneHint = QStringLiteral("Número de telefone");
// The adjacent literals are joined into one key, so the space at the end of the first piece is
// needed between "pelo" and "WhatsApp". The text tells the person that the e-mail is what confirms
// this sign-in, and that the phone is confirmed later.
inline const QString profilePhoneNote = QStringLiteral(
    "O e-mail confirma este acesso. Depois de entrar, você pode confirmar o telefone em Meu perfil pelo "
    "WhatsApp, quando disponível.");
inline const QString addPhoto = QStringLiteral("Adicionar foto (opcional)");
inline const QString changePhoto = QStringLiteral("Alterar foto selecionada");
inline const QString photoPreview = QStringLiteral("Prévia da foto escolhida");
inline const QString photoPreviewUnavailable = QStringLiteral("Prévia da foto indisponível");
inline const QString removePhoto = QStringLiteral("Remover foto");
// Ends in the single ellipsis character, not three dots; a table entry written with dots would not
// match.
inline const QString wait = QStringLiteral("Aguarde…");
inline const QString continueLabel = QStringLiteral("Continuar");
inline const QString sendCode = QStringLiteral("Enviar código");
inline const QString completeRegistration = QStringLiteral("Concluir cadastro");
inline const QString tryDemo = QStringLiteral("Experimentar com os dados de demonstração");
inline const QString sendAnotherCode = QStringLiteral("Enviar outro código");
inline const QString sendAnotherSms = QStringLiteral("Enviar outro SMS");
inline const QString sendBySms = QStringLiteral("Não recebeu? Enviar por SMS");
inline const QString backToStart = QStringLiteral("Voltar ao início");
inline const QString refreshOptions = QStringLiteral("Atualizar opções de acesso");
// `QT_TR_NOOP` returns its literal unchanged and only marks it for Qt's text extraction, so the
// constant is still the Portuguese key.
inline const QString phoneUnavailable =
    QStringLiteral(QT_TR_NOOP("O acesso por número está indisponível nesta instalação."));
inline const QString invalidEmail = QStringLiteral("Informe um e-mail válido.");
inline const QString sixDigits = QStringLiteral("Informe os seis dígitos.");
inline const QString useEmailedCode = QStringLiteral(QT_TR_NOOP("Use o código recebido no seu e-mail."));
inline const QString enterName = QStringLiteral("Informe seu nome.");
// The limit is part of the wording, not a placeholder, so a different limit needs a new key and
// new translations. The same goes for the 3 and 32 in `usernameRule`.
inline const QString nameTooLong = QStringLiteral(QT_TR_NOOP("Use até 80 caracteres no nome."));
inline const QString usernameRule = QStringLiteral(QT_TR_NOOP("Use de 3 a 32 letras, números ou sublinhados."));
inline const QString smsUnavailable =
    QStringLiteral(QT_TR_NOOP("O acesso por SMS está indisponível nesta instalação. Fale com o administrador."));
inline const QString photoOpenFailed =
    QStringLiteral("Não foi possível abrir a foto. Tente novamente ou continue sem foto.");
// Tells the person that the account already exists, so a photo that could not be added does not
// read as a failed registration.
inline const QString photoLater = QStringLiteral("A conta foi criada. Você pode adicionar a foto pelo Perfil.");
inline const QString demoPhoneCode = QStringLiteral("Código de demonstração. Nenhum SMS será enviado.");
// With "+55 11 90000-0000" for `%1` this reads "Digite o código enviado por SMS para +55 11
// 90000-0000."
inline const QString codeSentBySms = QStringLiteral("Digite o código enviado por SMS para %1.");
// Names both channels, because the code may have come by either one.
inline const QString checkWhatsApp = QStringLiteral("Confira o código no WhatsApp ou por SMS em %1.");
inline const QString codeSentTo = QStringLiteral("Digite o código enviado para %1.");
// `callingCodeForRegion` returns the code with its plus sign, so "BR" gives "Código do país do
// aparelho: +55"; the text must not add another plus.
inline const QString deviceCountryCode = QStringLiteral("Código do país do aparelho: %1");
inline const QString setRegion =
    QStringLiteral("Defina o país ou a região nas configurações do aparelho para continuar.");
// The counterpart of `deviceCountryCode` for a country picked by hand, which happens only when the
// device names no region.
inline const QString chosenCountryCode = QStringLiteral("Código do país escolhido: %1");
inline const QString phoneCountry = QStringLiteral("País do telefone");
inline const QString chooseCountry = QStringLiteral("Escolha o país do telefone para continuar.");

// The e-mail and password page.
inline const QString productName = QStringLiteral("Trivalo");
inline const QString enterEmail = QStringLiteral("Informe seu e-mail.");
inline const QString passwordLabel = QStringLiteral("Senha");
inline const QString enterPassword = QStringLiteral("Informe sua senha.");
inline const QString createAccount = QStringLiteral("Criar conta");
inline const QString signIn = QStringLiteral("Entrar");
inline const QString haveAccount = QStringLiteral("Já tenho conta");
inline const QString forgotPassword = QStringLiteral("Esqueci minha senha");
// Worded as a condition, so the answer does not reveal whether an account with that address
// exists.
inline const QString resetSent =
    QStringLiteral(QT_TR_NOOP("Se o e-mail existir, enviamos instruções para redefinir sua senha."));
inline const QString newUser = QStringLiteral("Novo usuário");
inline const QString confirmEmail = QStringLiteral("Confirme seu e-mail");
inline const QString confirmationToken = QStringLiteral("Token de confirmação");
inline const QString cancel = QStringLiteral("Cancelar");
inline const QString confirm = QStringLiteral("Confirmar");

// The address the public demo shows for its visitor; typing it opens the demo.
inline const QString demoVisitorEmail = QStringLiteral("visitante@demo.trivalo.example");
// Shown as written, with spaces and hyphen, and not passed through the translator by
// `PublicDemoModel`.
inline const QString demoVisitorPhone = QStringLiteral("+55 11 90000-0000");

}  // namespace trivalo::auth::sign_in_texts
