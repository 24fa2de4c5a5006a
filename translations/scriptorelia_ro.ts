<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ro" sourcelanguage="ro">
<context>
    <name>AttachmentCommands</name>
    <message>
        <source>Listez registrul...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fisier atasat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alegeti documentul de atasat!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>Fisierul nu a putut fi atasat!<byte value="xd"/>%1</source>
        <extracomment>%1 is the reason, as the system tells it</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>Fisierul nu exista!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>Fisierul nu a putut fi deschis!<byte value="xd"/>Verificati ca exista un program pentru fisierele de acest tip.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stergere atasament</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Doriti sa stergeti fisierul atasat?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fisierul atasat &quot;%1&quot; nu poate fi sters.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DateEdit</name>
    <message>
        <source>Data nu este valida!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Data nu poate fi dupa %1!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Data nu poate fi inainte de %1!</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ExportCommand</name>
    <message>
        <source>Export registru</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tabel CSV (*.csv);;Registru Excel (*.xlsx)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Numele fisierului trebuie sa se termine cu .csv sau .xlsx.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fisierul &quot;%1&quot; exista deja. Il inlocuiti?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export registrul...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Renunt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Au fost exportate %1 inregistrari in &quot;%2&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>InputErrorNotice</name>
    <message>
        <source>Problema !</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PrintCommands</name>
    <message>
        <source>Registrul</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pregatesc paginile registrului...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Renunta</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tiparire registru</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Registrul in PDF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Salvati registrul ca fisier PDF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Documente PDF (*.pdf)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fisierul &quot;%1&quot; exista deja. Il inlocuiti?</source>
        <extracomment>%1 is the file chosen</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Registrul a fost salvat in &quot;%1&quot;.<byte value="xd"/>Nu exista un program care sa deschida fisierele PDF.</source>
        <extracomment>%1 is the file saved</extracomment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Program</name>
    <message>
        <source>Nu pot crea directorul %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 - %2</source>
        <extracomment>The main window&apos;s title: the program&apos;s version, then the organisation&apos;s name.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scriptorelia - %1</source>
        <extracomment>The register&apos;s title; %1 is the organisation&apos;s name.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Eroare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Conectare server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Baza de date %1<byte value="xd"/>NU este accesibila sau este incompleta!<byte value="xd"/>Verificati conexiunea si baza si reporniti programul!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refac baza de date ...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RegisterModel</name>
    <message>
        <source>Nr.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Din data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scan</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mod</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Numar pagini</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Felul</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scadenta</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Raspuns</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Solutionare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Emitent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tipul</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Destinatar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Compartiment</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Continut</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Repartizat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nr.inreg. emitent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mod de rezolvare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Inregistrarea</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Găsit în textul documentului atașat</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RegistrationCommands</name>
    <message>
        <source>Adauga Iesire</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: the new registration was not checked</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Modificare inregistrare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nu mai puteti modifica inregistrarile din anii precedenti!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: the modification was not checked</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stergere inregistrare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nu puteti sterge decat ultima inregistrare!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Doriti sa stergeti inregistrarea nr.%1?</source>
        <extracomment>%1 is the registration&apos;s number</extracomment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RomanianFileTypes</name>
    <message>
        <source>Unitate</source>
        <extracomment>The type of a drive in a file dialog.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Director</source>
        <extracomment>The type of a folder in a file dialog.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fisier</source>
        <extracomment>The type of a file without an extension in a file dialog.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fisier %1</source>
        <extracomment>The type of a file in a file dialog; %1 is its extension in capitals.</extracomment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ScriptoreliaApplication</name>
    <message>
        <source>Eroare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Eroare necunoscuta.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Slip</name>
    <message>
        <source>Codul QR al dovezii nu a putut fi generat (%1 octeti)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nr. inregistrare %1 din data %2</source>
        <extracomment>%1 is the registration&apos;s number, %2 its date</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Emitent: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Continut: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Termen de raspuns: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Termen de raspuns: fara termen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dovada de inregistrare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fisierul %1 nu poate fi scris</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tiparire dovada</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dovada nu a putut fi trimisa la imprimanta %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dovada se elibereaza doar pentru documentele de intrare!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tipariti dovada la imprimanta?<byte value="xd"/>DA: la imprimanta. NU: salvare ca fisier PDF.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Salvare dovada</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fisiere PDF (*.pdf)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>StartCheck</name>
    <message>
        <source>Fereastra de conectare: %1
</source>
        <extracomment>%1 is the main window&apos;s caption.</extracomment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TAddReg</name>
    <message>
        <source>Adaugare Inregistrare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Inregistrarea nr.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>din data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Modul</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>intrare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>iesire</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Felul</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tipul</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cu rezolvare pana la data de</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cu raspuns pana la data de</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Emitent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Destinatar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Compartiment</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Continut</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Repartizat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nr. inreg. emitent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Numar pagini</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mod de rezolvare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Solutionat / raspuns la data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Memoreaza</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Renunt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+1 - raspuns in 10 zile, Ctrl+3 - raspuns in 30 zile (de la data inregistrarii, in prima zi lucratoare)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scriptorelia - %1</source>
        <extracomment>%1 is the organisation&apos;s name</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nu pot citi fisierul %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Inregistrare noua</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: the registration %2 is no longer in the table</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Modificare inregistrare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Predat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nr. inreg. destinatar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Puteti inregistra maxim cu 5 zile inainte!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>Data este din viitor!<byte value="xd"/>Continuam asa?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Numar de pagini incorect!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>Acest numar de inregistrare mai exista in acelasi an!<byte value="xd"/>Modificati Numarul urmator de inregistrare de la Administrare!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>Acest numar de inregistrare mai exista in acelasi an!<byte value="xd"/>Modificati numarul, data sau modul inregistrarii!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>Exista inregistrarea nr.%1 / %2 cu o data mai mare!</source>
        <extracomment>%1 is the registration&apos;s number, %2 its date</extracomment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TAddUser</name>
    <message>
        <source>Modificare utilizator</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nume utilizator</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Parola</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Parola iar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rangul</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ADMINISTRATOR</source>
        <extracomment>The ranks of a user, highest first.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OPERATOR</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PRIVITOR</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Memoreaza</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Renunt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lipseste Numele!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Parola nu e scrisa la fel in cele doua casute!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nu mai puteti adauga inca un Administrator!</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TEditPassF</name>
    <message>
        <source>Schimbare parola</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Parola noua</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Memoreaza</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Renunt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nu ati scris nicio parola!</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TErori</name>
    <message>
        <source>Atentie !</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Informatie</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Confirmare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Eroare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DA</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>NU</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>RENUNT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TEvidente</name>
    <message>
        <source> * indiferent *</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scriptorelia - %1</source>
        <extracomment>%1 is the organisation&apos;s name</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Evidenta</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Inregistrari afisate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Adauga Iesire</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Istoric</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cautare dupa:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>pana la</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restante</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Numai inregistrarile nesolutionate cu termenul depasit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Numar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Continut</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sterge selectiile</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Data inregistrarii</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Termen raspuns</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>incepand cu</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Modul</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Felul</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tipul</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Emitent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nr.inreg.emitent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Destinatar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Solutionat / Raspuns</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mod de rezolvare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Inregistrari</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Adauga</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Modifica</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Sterge</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Document atasat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Arata</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A&amp;dauga</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ster&amp;ge</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Listeaza Registrul</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Statistici</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Jurnalul modificarilor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Inregistrarea a fost stearsa de pe alt calculator.<byte value="xd"/>Lista inregistrarilor a fost reimprospatata.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>E&amp;xporta</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dovada de inregistrare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Tipareste Registrul</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Registrul in &amp;PDF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Importa registru</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Text document</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cauta textul de la &quot;Continut&quot; si in textul documentelor atasate</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message>
        <source>Scriptorelia Firme</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Evidenta scriptorelia.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>versiunea %1</source>
        <extracomment>The loader&apos;s version line; %1 is the version number.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Incarcare date</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TForm3</name>
    <message>
        <source>*  Lucru local  *</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scriptorelia</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Numele</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Parola</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Evidenta</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Evidenta inregistrari.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Administrare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Administrare program.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Salvare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Salvare sau restaurare date.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Iesire</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Inchide programul.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Utilizatori</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Setari</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ESC - Inchidere</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>F2 - Arata inregistrarile restante</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>* LUCRU IN RETEA: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nume sau parola incorecta!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restante: %1  ·  Scadente in 3 zile: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copie de siguranta</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>Doriti sa facem o copie la date?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Inchidere program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>Doriti sa inchideti programul?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Opreste</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Opreste citirea textelor documentelor atasate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Texte documente: %1 / %2</source>
        <extracomment>The reading of the attached documents&apos; texts: documents done, documents to read</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Texte documente: eroare: %1</source>
        <extracomment>%1 is the failure, in the system&apos;s words</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Texte documente: oprit la %1 / %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Texte documente: %1 citite, %2 nereusite, %3 neprelucrate</source>
        <extracomment>documents read, documents that could not be read, documents of a kind that is not read</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Texte documente: %1 citite</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TForm4</name>
    <message>
        <source>Administrator program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Date despre unitate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Denumire </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Detalii</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tipuri de inregistrare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Modele de listare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Registrul de intrari-iesiri</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Mod de lucru</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Un singur registru de intrari-iesiri</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Registre separate de intrari si iesiri</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Urmeaza numarul de intrare-iesire</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Urmeaza numarul de iesire</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Registru Cumulat Intrari-Iesiri</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cale Server :</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stabileste calea directorul DATA din retea</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stergere cale server. Lucru local.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cale Scanari :</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stabileste Directorul cu scanari</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sterge Cale scanari</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cale Salvari</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stabileste calea salvarilor.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Anuleaza Salvarea automata.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Memoreaza</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Renunt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Istoric modificari...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cale Scanari</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>Calea scanarilor nu exista!<byte value="xd"/>Am stabilit-o local!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Administrare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Urmeaza numarul de intrare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Numarul urmator nu poate depasi 2147483647!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stergeti liniile goale dintre tipurile de inregistrare!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>Calea %1<byte value="xd"/>contine caractere pe care programul nu le poate memora!<byte value="xd"/>Alegeti alta cale!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Indicati calea salvarilor automate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stabilire cale salvari</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nu puteti salva in baza de date a programului !<byte value="xd"/>Alegeti alta cale!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Programul sterge singur fisierele din acest director!<byte value="xd"/>Alegeti alta cale!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nu pot scrie in %1 !<byte value="xd"/>Alegeti alta cale, unde sa pot scrie!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Salvari automate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Calea pentru Salvari Automate este acum<byte value="xd"/>%1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nu aveti ce sterge.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stergere cale salvari</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Doriti sa dezactivati salvarea automata?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Salvare Automata</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Salvarea automata a fost dezactivata!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Indicati baza de date din retea</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Selectare Cale Server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Acesta este deja directorul local!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Conectare server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Baza de date %1<byte value="xd"/>NU este corecta!<byte value="xd"/>Verificati ce-ati ales!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Conectat la server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Conectarea la server a reusit!<byte value="xd"/>Porniti programul din nou !</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stergere cale server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Doriti sa va deconectati de la server?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Deconectat de la server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sunteti deconectat de la server!<byte value="xd"/>Porniti programul din nou !</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Indicati Directorul cu scanari</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Selectare Cale Scanari</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>Nu puteti stoca scanarile aici!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>Nu pot scrie in %1 !</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A fost stabilita calea scanarilor!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stergere cale scanari</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Doriti sa anulati directorul cu scanari?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>Calea scanarilor a fost mutata local!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Istoric modificari</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>De la data (zz.ll.aaaa):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pana la data (zz.ll.aaaa):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Data &quot;%1&quot; nu este valida!<byte value="xd"/>Scrieti data in forma zz.ll.aaaa.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Data de inceput este dupa data de sfarsit!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Salvati istoricul modificarilor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Excel 97-2003 (*.xls)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>Istoricul nu a putut fi listat!<byte value="xd"/>%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>In perioada aleasa nu s-a modificat nicio inregistrare.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>Fisierul &quot;%1&quot; nu a putut fi deschis!</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TForm6</name>
    <message>
        <source>Salveaza / Incarca baza de date</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Salveaza o copie a datelor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Incarca o salvare anterioara</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copie / Recupereaza date la Distanta</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unde salvam datele ?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Arhiva Scriptorelia (*.scf)</source>
        <extracomment>file dialog filter: keep the pattern in parentheses</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Salvare date</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>Nu puteti salva aici!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>Nu puteti salva aici!<byte value="xd"/>Programul sterge singur fisierele din acest director!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Atentionare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>Vreti sa inlocuiti salvarea %1?</source>
        <extracomment>%1 is the backup file that exists already</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Salvare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>Nu pot scrie pe harddisk!!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Informatie</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>Salvare incheiata cu succes !</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copie la Distanta</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>Doriti sa transmiteti salvarea si pe Server?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Incarcare date</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Prin preluarea datelor dintr-o salvare anterioara,<byte value="xd"/>se sterg datele curente si sunt inlocuite cu cele din salvare!<byte value="xd"/>Continuam operatiunea?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Indicati salvarea precedenta Scriptorelia</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Salvare Scriptorelia (*.scf)</source>
        <extracomment>file dialog filter: keep the pattern in parentheses</extracomment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>THelpF</name>
    <message>
        <source>Ajutor - Scriptorelia</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cuprins</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Inchide</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TImportF</name>
    <message>
        <source>Import registru</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Verifica</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Importa</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Inchide</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Doar administratorul poate importa un registru!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Registre (*.xls *.xlsx *.csv)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Randul %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Se vor adauga %1 inregistrari; exista deja %2; refuzate %3.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Au fost adaugate %1 inregistrari; existau deja %2; refuzate %3.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Verific randurile fisierului...
Nu se scrie nimic.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Verific randurile fisierului...
Puteti renunta pana incepe scrierea; scrierea in registru, odata inceputa, se termina sau lasa registrul cum era.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Renunta</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scriu in registru...
Scrierea nu mai poate fi oprita: se termina sau lasa registrul cum era.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Verificarea a fost oprita; nu s-a scris nimic.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Importul a fost oprit inainte de scriere; registrul a ramas neschimbat.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Citesc fisierul...
Nu se scrie nimic.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TIstoric</name>
    <message>
        <source>Istoric</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Data si ora</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Utilizator</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Statie</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Operatie</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Valori (vechi -&gt; noi)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Istoric inregistrare nr. %1 / %2</source>
        <extracomment>%1 is the registration&apos;s number, %2 its year</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Istoric inregistrare nr. %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TNetF</name>
    <message>
        <source>Copie / Recupereaza date la Distanta</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Contul dvs.:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>E-mail</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Parola</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Memoreaza-mi datele</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Conectare la cont</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Trimte-mi parola pe email !</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>V-am trimis pe E-mail un cod de verificare!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cod de verificare primit pe e-mail</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Verifica Codul din e-mail</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Contul dvs.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Data crearii</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Schimba Parola</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Salveaza o copie a datelor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Incarca o salvare anterioara</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Incarca datele in program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sterge salvarea</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Inapoi</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Transmitere date</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mesaj de la Server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Email incorect!!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lipseste parola!!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Conectare la server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cod incorect!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Verificare Cod</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>Codul introdus este incorect!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Salvare pe server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>Salvarea nu s-a facut!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Transmitere salvare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Observatii</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Incarcare date</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>Doriti sa inlocuim datele cu cele din Salvarea selectata?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Salvarea %1 nu poate fi scrisa in directorul temporar.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stergere Salvare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>Doriti sa stergeti salvarea selectata?</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TStatistici</name>
    <message>
        <source>Statistici</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Inregistrari</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Luna</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Intre datele</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ianuarie</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>februarie</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>martie</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>aprilie</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>mai</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>iunie</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>iulie</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>august</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>septembrie</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>octombrie</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>noiembrie</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>decembrie</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Perioada</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Anul</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>De la</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pana la</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mod inregistrare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tipul</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pe luni</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tipuri si feluri</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Emitenti si destinatari</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Termene</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Listeaza</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Salveaza grafic</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Inchide</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Data de inceput este dupa data de sfarsit!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Inregistrari pe luni - %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>intrare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>iesire</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>mod nespecificat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pe tipuri</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pe feluri</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Primii zece emitenti</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Primii zece destinatari</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>la termen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cu intarziere</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>depasite</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>in termen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zile pana la solutie, pe luni</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>mediana</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>percentila 90</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nu exista un nume liber pentru listare in folderul programului.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Listarea a fost salvata in &quot;%1&quot;, dar nu exista un program care sa o deschida.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Salveaza grafic</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Graficul nu a putut fi salvat in &quot;%1&quot;: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Imagini PNG (*.png);;Document PDF (*.pdf)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TUtzF</name>
    <message>
        <source>Utilizatorii programului</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Adaugare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Modificare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stergere</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Setari</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fisierul %1 este in utilizare!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Adaugare Utilizator</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Acest utilizator exista deja!!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Modificare Utilizator</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nu aveti dreptul sa modificati datele altora!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stergere Utilizator</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nu puteti sterge ADMIN-ul!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stergeti pe %1 ?</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>UsersModel</name>
    <message>
        <source>Numele</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rang</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>admin</name>
    <message>
        <source>%1 (%2 GB)</source>
        <extracomment>A large data file: its name and its size in gigabytes.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>Fisiere din datele programului mai mari de 1.5 GB:<byte value="xd"/>%1<byte value="xd"/>O salvare nu poate cuprinde un fisier de 2 GB sau mai mult: de la aceasta marime salvarile datelor vor esua!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nu pot scrie fisierul %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>archive</name>
    <message>
        <source>nu pot citi arhiva: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 cut short at offset %2</source>
        <extracomment>%1 is the field that was being read (member count, name length, content size)</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>member count</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>name length</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>name length %1 at offset %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>name length %1 at offset %2 goes beyond the archive</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>name cut short at offset %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>member name &quot;%1&quot; is not a plain file name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>content size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>content size %1 of %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>zlib cannot start</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: the archive ends inside its compressed content</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: the stream gives more than the content size %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: the stream asks for a preset dictionary</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: damaged stream (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: the stream ends after %2 of %3 bytes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fisierul %1 s-a schimbat in timpul salvarii</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nu pot citi fisierul %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nu pot crea arhiva %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nu pot scrie arhiva %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>zlib a esuat la %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>zlib nu poate porni</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 has the name of the earlier member %2 (letter case aside)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the target folder %1 does not exist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>nu pot deschide %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>member %1 of %2: </source>
        <extracomment>the member&apos;s number in the archive and the count of members, before the fault</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is taken by something else in the target folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>nu pot crea %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>nu pot scrie %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>member %1 of %2: %3</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>attachments</name>
    <message>
        <source>Identificatorul inregistrarii &quot;%1&quot; nu este un numar valid.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Inregistrarea nu are data; documentul atasat nu poate fi gasit.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fisierul &quot;%1&quot; nu exista.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fisierul &quot;%1&quot; nu poate fi citit: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fisierul &quot;%1&quot; nu poate fi scris: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copierea fisierului &quot;%1&quot; a esuat: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Folderul &quot;%1&quot; nu poate fi creat.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Extensia &quot;%1&quot; are mai mult de %2 caractere (cu punct cu tot)!<byte value="xd"/>Redenumiti fisierul cu o extensie mai scurta.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Extensia &quot;%1&quot; contine caractere nepermise intr-un nume de fisier!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Extensia &quot;%1&quot; contine caractere care nu pot fi memorate!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fisierul &quot;%1&quot; nu are extensie!<byte value="xd"/>Redenumiti fisierul cu extensia tipului sau (de exemplu .pdf).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copierea fisierului &quot;%1&quot; in &quot;%2&quot; a esuat: %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nu am gasit un nume liber pentru copia temporara in &quot;%1&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Documentul atasat nu a putut fi mutat din &quot;%1&quot; in &quot;%2&quot;: %3</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>backup</name>
    <message>
        <source>Salvare automata</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>Eroare la salvare!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copie la Distanta</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>Doriti sa transmiteti salvarea si pe Server?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nu pot copia fisierul %1 pentru salvare: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tabela este blocata de alta statie</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>este o legatura catre alt fisier, nu un fisier</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>nu este un fisier obisnuit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>numele lui nu poate fi pastrat intr-o arhiva</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>este un fisier de lucru al programului, nu date</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>are 2 GB sau mai mult</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>Fisierele urmatoare din datele programului nu sunt in salvare:<byte value="xd"/></source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fisierul %1 are 2 GB sau mai mult si nu poate intra intr-o arhiva de salvare; salvarea nu s-a facut.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>indexul unei tabele</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>copia oprita</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Salvez datele...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pregatesc datele...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Salvare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nu pot scrie pe harddisk!!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nu pot citi fisierul %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nu pot sterge fisierul %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nu pot muta fisierul %1 in %2: %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nu pot scrie fisierul %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nu pot deschide fisierul %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nu pot crea fisierul %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nu pot scrie pe disc fisierul %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restaurare date</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Incarcare date</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>Restaurare esuata!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nu pot muta fisierul %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nu pot sterge %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nu pot scrie in %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>O restaurare anterioara a acestor date nu s-a incheiat.<byte value="xd"/>Porniti programul din nou!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>Nu pot scrie pe harddisk!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Desfac baza de date...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Informatie</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>Restaurare incheiata cu succes !<byte value="xd"/>Va rog sa porniti programul din nou !</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>Salvarea aleasa nu contine tabelul de inregistrari (REGIS.DBF)!<byte value="xd"/>Datele nu au fost modificate.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>Datele de dinainte vor fi puse la loc la urmatoarea pornire a programului!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>Datele din %1 sunt in curs de restaurare.<byte value="xd"/>Porniti programul dupa incheierea restaurarii!</source>
        <extracomment>%1 is the data folder</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>Restaurarea datelor din %1 pornita pe calculatorul %2 a fost intrerupta.<byte value="xd"/>Porniti programul pe acel calculator!</source>
        <extracomment>%1 is the data folder, %2 the computer that started the restore</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>Restaurarea intrerupta a datelor nu poate fi anulata:<byte value="xd"/>%1<byte value="xd"/>Inchideti programul pe celelalte calculatoare si porniti-l din nou!</source>
        <extracomment>%1 is the reason the interrupted restore cannot be undone</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>Restaurarea datelor a fost intrerupta dupa inlocuirea fisierelor.<byte value="xd"/>Restaurarea a fost incheiata.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>Restaurarea datelor a fost intrerupta.<byte value="xd"/>S-au pastrat datele de dinaintea ei.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The archive %1 was not written</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>backupserver</name>
    <message>
        <source>Nu pot calcula amprenta parolei (scrypt).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Generatorul de numere aleatoare nu raspunde.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: trebuie un numar intre %2 si %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: trebuie true sau false</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: lipseste</source>
        <extracomment>%1 is a setting of the configuration file, such as mail/host</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: fisierul %2 nu exista sau nu poate fi citit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: dosarul %2 nu exista sau nu se poate scrie in el</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2 nu contine un certificat PEM</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2 nu contine o cheie privata PEM care se poate citi fara parola</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: cheia din %2 nu este RSA sau EC</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: cheia din %2 nu este cheia certificatului din %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fisierul de configurare %1 nu exista.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fisierul de configurare %1 nu poate fi citit.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2 nu este o adresa IP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: trebuie o adresa de 5 pana la 18 caractere, fara spatii</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: nu se poate scrie in dosarul lui %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: trebuie sqlite sau postgresql, nu %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: trebuie smtp sau outbox, nu %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Baza de date: %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lipseste modulul Qt SQL pentru %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>deschidere</source>
        <extracomment>what failed with the database: opening it</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cont nou</source>
        <extracomment>what failed with the database: making a new account</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Baza de date nu a dat contorul %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Baza de date nu a dat un numar pentru copie.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Configuratia este corecta.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>conexiuni %1 (%2 de la o adresa)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Folosire: backup-server --config FISIER | --check-config FISIER | --version</source>
        <extracomment>The option names stay as they are.</extracomment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>backupserver::AddressWeb</name>
    <message>
        <source>HTTP port %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HTTPS: nu pot citi certificatul sau cheia.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HTTPS: certificatul sau cheia nu sunt valide.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HTTPS port %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>backupserver::Service</name>
    <message>
        <source>Nu pot face dosarul %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nu pot bloca %1.lock: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Contul nou nu a fost gasit.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Contul nu a putut fi creat.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Parola noua Scriptorelia</source>
        <extracomment>The subject of the mail with a new password</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Parola noua pentru contul %1 este: %2<byte value="xd"/>
Parola veche ramane valabila pana la prima folosire a celei noi.</source>
        <extracomment>The mail with a new password: %1 the account&apos;s e-mail address, %2 the password</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Codul de confirmare Scriptorelia</source>
        <extracomment>The subject of the mail with the confirmation code</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Codul de confirmare a adresei de e-mail este: %1<byte value="xd"/>
Codul este valabil %2 minute.</source>
        <extracomment>The mail with the confirmation code: %1 the code, %2 how many minutes it is valid</extracomment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>dbase</name>
    <message>
        <source>fisierul se termina inaintea inregistrarii %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>inregistrarile nu pot fi citite (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>antetul tabelului nu poate fi citit (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: inregistrarile nu pot fi citite (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tabelul nu exista</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tabelul nu poate fi deschis (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tabelul este folosit pe alt calculator; operatia are nevoie de el in exclusivitate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tabelul este folosit in exclusivitate pe alt calculator</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tabelul este inlocuit mereu de alt program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tabelul este blocat de alt calculator</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tabelul poate fi doar citit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>nu exista coloana %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>inregistrarea %1 nu exista</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>nu exista coloana cu numarul %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>valoarea nu incape in coloana %1 (latimea coloanei: %2 caractere)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&apos;%1&apos; nu este un numar pentru coloana %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&apos;%1&apos; nu este o data pentru coloana %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>coloana %1 de tipul &apos;%2&apos; nu poate fi scrisa</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>antetul tabelului nu poate fi scris (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tabelul este plin</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>inregistrarea nu poate fi adaugata (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>inregistrarea %1 nu poate fi modificata (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>inregistrarea %1 nu poate fi stearsa (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>nu este un tabel dBase (fisierul este prea scurt)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>nu este un tabel dBase (octetul de versiune 0x%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>nu este un tabel dBase (lungimea antetului, %1, este prea mica)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tabel deteriorat (lungimea antetului, %1, depaseste sfarsitul fisierului)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tabel deteriorat (antetul este trunchiat)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tabel deteriorat (lungimea inregistrarii: %1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tabel deteriorat (descrierile coloanelor depasesc antetul)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tabel deteriorat (o coloana fara nume)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tipul &apos;%1&apos; al coloanei %2 nu este cunoscut</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tabel deteriorat (coloana %1 are lungimea 0)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tabel deteriorat (coloana %1 apare de doua ori)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>nu este un tabel dBase (nu are coloane)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tabel deteriorat (descrierile coloanelor nu au sfarsit)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tabel deteriorat (lungimea inregistrarii, %1, nu se potriveste cu cea a coloanelor, %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>numele de coloana &apos;%1&apos; nu este permis</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>definitia coloanei %1 nu este permisa (%2 %3,%4)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>un tabel are intre 1 si 255 de coloane</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>coloana %1 apare de doua ori</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>inregistrarea este prea lunga</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tabelul exista deja</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tabelul nu poate fi creat (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tabelul nu poate fi creat (%1 este in lucru)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tabelul nu poate fi creat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>nu pot crea %1 (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>nu pot scrie %1 (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tabelul nu poate fi citit (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>eroare interna la refacerea tabelului</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tabelul nu poate fi inlocuit (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>coloana %1 exista deja</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tabelul nu mai poate primi o coloana</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>deadlines</name>
    <message>
        <source>Zile de sarbatoare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nu pot scrie lista zilelor de sarbatoare %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lista zilelor de sarbatoare %1 nu este un fisier obisnuit, deci nu se citeste. Se socotesc doar sarbatorile legale si zilele de sambata si duminica.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lista zilelor de sarbatoare %1 are %2 octeti: este prea mare (cel mult %3 octeti), deci nu se citeste. Se socotesc doar sarbatorile legale si zilele de sambata si duminica.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nu pot citi lista zilelor de sarbatoare %1: %2. Se socotesc doar sarbatorile legale si zilele de sambata si duminica.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lista zilelor de sarbatoare %1, linia %2: &quot;%3&quot; nu este o data de forma zz.ll.aaaa. Liniile care nu sunt date nu se iau in seama; celelalte zile si sarbatorile legale se socotesc.</source>
        <extracomment>%1 the file, %2 the line number, %3 the line&apos;s text</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lista zilelor de sarbatoare %1, linia %2: &quot;%3&quot; nu este o data de forma zz.ll.aaaa (si inca o linie la fel). Liniile care nu sunt date nu se iau in seama; celelalte zile si sarbatorile legale se socotesc.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lista zilelor de sarbatoare %1, linia %2: &quot;%3&quot; nu este o data de forma zz.ll.aaaa (si inca %4 linii la fel). Liniile care nu sunt date nu se iau in seama; celelalte zile si sarbatorile legale se socotesc.</source>
        <extracomment>%4 how many more lines are wrong the same way</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 zi</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 zile</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Termen depasit cu %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Termen astazi</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Termen peste %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>desktop</name>
    <message>
        <source>Nu pot scrie valoarea %1 in registrul sistemului (%2).</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>doctext</name>
    <message>
        <source>Tipul de fișier nu este citit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fișierul nu poate fi deschis</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Documentul este deteriorat sau nu poate fi citit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Documentul este protejat cu parolă</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Imaginea documentului este prea mare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Citirea documentului cere prea multă memorie</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recunoașterea textului a eșuat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Programul de citire a documentelor nu poate porni (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Textul documentului este mai lung de %1 MB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Programul de citire a documentelor s-a oprit neașteptat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Programul de citire a documentelor a dat un răspuns nevalid</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Citirea documentului a depășit limita de timp (%1 s)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Modelul de limba română al recunoașterii textului (ron) lipsește sau nu poate fi încărcat</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>documenttexts</name>
    <message>
        <source>%1: inregistrarile nu pot fi citite</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>documentele de tipul %1 nu sunt citite</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: textele documentelor atasate nu pot fi citite: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: textele documentelor atasate nu pot fi scrise: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>sunt scrise acum de alta statie; incercati din nou</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>import</name>
    <message>
        <source>Nr.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Din data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mod</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Felul</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tipul</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Emitent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Destinatar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Continut</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Numar pagini</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Compartiment</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Repartizat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nr. inreg. emitent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scadenta</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Raspuns</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Solutionare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mod de rezolvare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: potrivirea coloanelor nu poate fi citita (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: randul &apos;%2&apos; nu potriveste o coloana a registrului</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: potrivirea coloanelor nu poate fi scrisa (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>numarul &apos;%1&apos; nu este un numar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>data &apos;%1&apos; nu este o data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>modul &apos;%1&apos; nu poate fi citit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>lipseste emitentul</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>felul &apos;%1&apos; nu poate fi citit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tipul &apos;%1&apos; nu este in lista tipurilor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>numarul de pagini &apos;%1&apos; nu este un numar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 &apos;%2&apos; nu este o data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 are mai mult de %2 de caractere</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fisierul nu are coloana &apos;%1&apos; (potrivita cu %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alegeti coloana fisierului pentru %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>numarul %1 exista deja in anul %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>numarul %1 din anul %2 apare si in randul %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>fisierul nu poate fi citit (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>fisierul este prea mare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>registrul de calcul nu are foi</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>lipseste partea %1 a registrului</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>fisierul nu este un registru de calcul .xlsx</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>prima foaie a registrului nu poate fi gasita</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>foaia are prea multe randuri</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>foaia are valori dincolo de coloana %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>foaia nu poate fi citita (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>se pot importa doar fisiere .xls, .xlsx si .csv</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>journal</name>
    <message>
        <source>%1: volumul jurnalului modificarilor nu poate fi citit: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: volumul jurnalului modificarilor nu poate fi folosit (%2) si nici pus deoparte ca %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Jurnalul modificarilor: volumul %1 nu poate fi folosit (%2).<byte value="xd"/>A fost pus deoparte ca %3, iar jurnalul continua in %4.<byte value="xd"/>Inregistrarile se pot adauga in continuare; anuntati administratorul.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: modificarile nu incap intr-un rand al jurnalului</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: jurnalul modificarilor nu poate fi scris (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: jurnalul modificarilor nu poate fi citit (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Numar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Din data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Modul</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Felul</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cu scadenta</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scadenta</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cu raspuns</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Raspuns</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Solutionat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Solutionare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Emitent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tipul</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Numar pagini</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Compartiment</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Continut</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Repartizat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nr. inreg. emitent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Destinatar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Document atasat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mod de rezolvare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Anul documentului atasat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Volumul jurnalului</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Motivul</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Predat</source>
        <extracomment>the caption of LIN1 for an outgoing registration</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nr. inreg. destinatar</source>
        <extracomment>the caption of LIN2 for an outgoing registration</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>da</source>
        <extracomment>a ticked box of a registration</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>nu</source>
        <extracomment>an unticked box of a registration</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: nu pot citi inregistrarea %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ora</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Utilizator</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Statie</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Operatie</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Coloana</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Valoare veche</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Valoare noua</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Importat din</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>listing</name>
    <message>
        <source>REGISTRU INTRARI</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>REGISTRU IESIRI</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>REGISTRU INTRARI - IESIRI</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Listare registru</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>Fisierul nu a putut fi deschis!<byte value="xd"/>Verificati ca exista un program pentru fisierele de acest tip.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Modelul de listare &quot;%1&quot; are %2 MB, mai mult decat poate avea un model (cel mult 32 MB). Refaceti modelul, sau stergeti fisierul ca programul sa scrie la pornire modelul initial.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Modelul &quot;%1&quot; nu are nicio foaie de calcul</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nu este deschis niciun fisier .xls: modelul de listare &quot;%1&quot; lipseste.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Modelul de listare &quot;%1&quot; ocupa singur %2 de randuri din cele 65.536 ale unei foi .xls si nu mai lasa loc inregistrarilor. Stergeti randurile de prisos de la sfarsitul modelului, sau stergeti fisierul ca programul sa scrie la pornire modelul initial.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Inregistrarile s-au schimbat in timpul listarii; listati din nou.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mail</name>
    <message>
        <source>conexiunea</source>
        <extracomment>The step of the mail conversation that failed, shown in &quot;Serverul de mail a refuzat %1: %2 %3&quot;</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>salutul %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>comanda STARTTLS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>autentificarea (utilizatorul %1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>expeditorul %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>destinatarul %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>comanda DATA</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>mesajul</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serverul de mail %1 a trimis un raspuns prea lung.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serverul de mail %1 a trimis un raspuns gresit.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serverul de mail a refuzat %1: %2 %3</source>
        <extracomment>%1 the step refused (such as &quot;destinatarul %1&quot;), %2 the relay&apos;s code, %3 the relay&apos;s words</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serverul de mail %1 nu poate fi contactat: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serverul de mail %1 nu a raspuns in timp util.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serverul de mail %1 nu ofera STARTTLS; mesajul nu a fost trimis pe o legatura necriptata.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Legatura criptata cu serverul de mail %1 nu a putut fi stabilita: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serverul de mail %1 nu a acceptat autentificarea (utilizatorul %2): %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serverul de mail %1 a trimis date necerute inaintea criptarii.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serverul de mail %1 a inchis conexiunea sau a trimis un raspuns prea lung.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mesajul nu a putut fi trimis serverului de mail %1: %2 (%3)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Parola pentru serverul de mail %1 se trimite numai pe o legatura criptata (STARTTLS).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Certificatele serverului de mail (%1) nu pot fi citite: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fisierul %1 nu contine niciun certificat PEM pentru serverul de mail.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Biblioteca de mail (libcurl) nu poate porni.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Adresa de e-mail a destinatarului nu este valida: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Adresa expeditorului din setarile de mail nu este valida: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Modul de trimitere a mailului este necunoscut: &quot;%1&quot; (se accepta &quot;smtp&quot; sau &quot;outbox&quot;).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Setarile de mail nu dau serverul SMTP (adresa si portul).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Setarile de mail nu dau folderul de iesire.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Folderul de iesire al mailului %1 nu poate fi creat: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mesajul nu poate fi scris in %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mesajul nu poate fi pus in folderul de iesire %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>numbering</name>
    <message>
        <source>%1: the registration was already stored</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: the registration no longer passes its checks</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>programfolder</name>
    <message>
        <source>Optiunea --program-folder cere numele unui director.</source>
        <extracomment>The option&apos;s name stays as it is.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nu gasesc directorul utilizatorului in care programul isi pastreaza fisierele.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>regis</name>
    <message>
        <source>&apos;%1&apos; is not a valid integer value</source>
        <extracomment>the conversion error of a counter that holds no whole number; %1 the stored text</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> * indiferent *</source>
        <extracomment>the first item of a list that filters on a column: no condition on it</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>intrare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>iesire</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>direct</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>fax</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>e-mail</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>scrisoare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nu pot sterge fisierul %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nu pot scrie fisierul %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>registerexport</name>
    <message>
        <source>Numar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Modul</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Felul</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scadenta</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Raspuns</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Solutionare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Emitent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tipul</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Destinatar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Continut</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Repartizat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Compartiment</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nr. inreg. emitent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nr. pagini</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mod de rezolvare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fisierul &quot;%1&quot; nu poate fi scris: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>memorie insuficienta</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>O foaie .xlsx primeste cel mult %1 de inregistrari; alegeti o perioada mai scurta sau exportati in .csv.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fisierul &quot;%1&quot; nu este .csv sau .xlsx.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>registerprint</name>
    <message>
        <source>Inregistrare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Numar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Modul</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Felul</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scadenta</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Raspuns</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Solutionare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Emitent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tipul</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Destinatar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Continut</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Repartizat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Compartiment</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nr. inreg. emitent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nr. pagini</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mod de rezolvare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pagina %1 din %2</source>
        <extracomment>The foot of every page of the printed register</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Registrul nu poate fi tiparit: pagina nu poate fi pregatita pentru desen.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Registrul nu poate fi tiparit: pagina %1 nu poate fi inceputa.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fisierul &quot;%1&quot; nu poate fi scris: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>registertexts</name>
    <message>
        <source> * indiferent *</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>intrare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>iesire</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>direct</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>fax</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>e-mail</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>scrisoare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Continut:<byte value="xd"/>   </source>
        <extracomment>the tool tip of a grid row, followed by the registration&apos;s content</extracomment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>remote</name>
    <message>
        <source>Nu pot citi %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nu pot scrie %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nu pot crea %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nu pot deschide %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Prea multe incercari; reincercati peste %1 minute</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Parola este incorecta!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Raspunsul serverului da pentru fisierul %1 o marime care nu este un numar: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Raspunsul serverului numeste un fisier nepermis: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fisierele atasate raspunsului serverului depasesc lungimea lui.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>remote::Exchange</name>
    <message>
        <source>Eroare la transmisie.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nu pot crea fisierul comenzii in directorul temporar.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nu aveti internet!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Conectare Server...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Timp de asteptare prea mare!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serverul nu raspunde!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Verific conexiunea...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Transmit comanda...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Oprire fortata.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Astept raspuns...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Primesc raspunsul...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>remote::StocModel</name>
    <message>
        <source>Data</source>
        <extracomment>column title: the day the copy was stored</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ora</source>
        <extracomment>column title: the time of day the copy was stored</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Observatii</source>
        <extracomment>column title: the note sent with the copy</extracomment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>settings</name>
    <message>
        <source>Unable to write to %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to write to %1: the file is locked by another station</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fisierul %1 nu este un fisier obisnuit, deci nu poate tine setarile programului.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fisierul %1 are %2 octeti: este prea mare pentru un fisier de setari (cel mult %3 octeti).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to write to %1: a setting cannot hold a line break</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to write to %1: invalid section or key name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a valid integer value</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Counter %1 cannot go past %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>statistics</name>
    <message>
        <source>nespecificat</source>
        <extracomment>a count of registrations without a type or kind</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Perioada aleasa nu este corecta: data de inceput este dupa data de sfarsit.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pe luni</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Luna</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Intrare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Iesire</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Total</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zile pana la solutie</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Solutionate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mediana (zile)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Percentila 90 (zile)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mod nespecificat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Inregistrari</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pe tipuri</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tipul</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pe feluri</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Felul</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Emitenti</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Emitent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Destinatari</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Destinatar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Termene</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Situatia</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Solutionate la termen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Solutionate cu intarziere</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nesolutionate, termen depasit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nesolutionate, in termen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fara termen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Solutie datata inaintea inregistrarii</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Perioada %1 - %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>, tipul %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Rpag.&amp;P / &amp;N</source>
        <extracomment>page footer: &amp;R right-aligned, &amp;P page number, &amp;N number of pages</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Statisticile au prea multe randuri pentru un registru de calcul .xls.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (continuare)</source>
        <extracomment>the title of a table continued on a further sheet</extracomment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>system</name>
    <message>
        <source>nu mai este spatiu pe disc</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>acces interzis</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>fisierul nu exista</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>folderul nu exista</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>discul este protejat la scriere</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>fisierul este folosit de alt program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>fisierul este blocat de alt program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>fisierul exista deja</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>numele este prea lung</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>numele nu este valid</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>discul nu este pregatit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>legatura cu calculatorul din retea s-a pierdut</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>calea din retea nu este accesibila</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>eroare de citire sau scriere pe disc</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>prea multe fisiere deschise</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>memorie insuficienta</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>numele nu este al unui folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cota de spatiu pe disc a fost depasita</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>operatie nepermisa</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>fisierul sau folderul nu exista</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>numele este al unui folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>o parte a caii nu este un folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>fisierul este prea mare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>fisierul nu poate fi mutat pe alt disc</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>folderul nu este gol</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>operatie nevalida</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>dispozitivul nu este accesibil</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>eroare de sistem %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>eroare la citire</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>eroare la scriere (disc plin sau deconectat)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>nu mai este spatiu pe disc sau memorie</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>fisierul nu poate fi deschis</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>fisierul nu poate fi sters</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>fisierul nu poate fi redenumit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>fisierul nu poate fi copiat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>marimea fisierului nu poate fi schimbata</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>eroare de pozitionare in fisier</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>timpul de asteptare a expirat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>operatia a fost intrerupta</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>eroare de fisier</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>tool</name>
    <message>
        <source>archive pack DATA_DIR OUT.scf [--temp DIR] [--threads N] | archive unpack IN.scf DIR | archive verify IN.scf</source>
        <extracomment>The command and option names and the upper-case argument names stay as they are.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>nu pot crea un folder temporar in %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--threads: &apos;%1&apos; is not a valid number</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no data folder %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>nothing to archive in %1 (or no temporary folder)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>nothing to archive in %1 (only index files)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>left out: %1 (%2)</source>
        <extracomment>%1 is a file name, %2 why it was not archived</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>nu pot crea folderul %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 members unpacked, %2 bytes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>usage: scriptorelia-tool %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: &apos;%2&apos; is not a date dd.MM.yyyy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: &apos;%2&apos; is not a valid number</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 needs a value</source>
        <extracomment>%1 is a command-line option such as --rows</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>missing %1</source>
        <extracomment>%1 names a missing command-line argument, such as DATA_DIR</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unexpected argument: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: no such folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>counter</source>
        <extracomment>what failed: the registration number counter of the settings</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>registration refused: a later registration exists (nr. %1 / %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: data &quot;%2&quot; nu este de forma zz.ll.aaaa</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--id: &quot;%1&quot; nu este un numar de inregistrare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Folderul &quot;%1&quot; nu exista.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fisierul &quot;%1&quot; nu poate fi scris: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>template write OUT.xls</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the built-in template is missing from this program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2 bytes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--mode: expected 0, 1 or 2, not &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Modelul de listare &quot;%1&quot; lipseste</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>remote send DATA_DIR ARCHIVE.scf [--note TEXT] | remote list DATA_DIR | remote get DATA_DIR ID OUT.scf | remote delete DATA_DIR ID; account options: [--email ADDRESS] [--password-stdin]</source>
        <extracomment>The command and option names and the upper-case argument names stay as they are.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Email incorect!!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lipseste parola!!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nu pot crea un director temporar.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Transmitere date: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>serverul a inchis legatura.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mesaj de la Server: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Raspunsul serverului nu contine fisierul %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nu pot citi arhiva %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serverul nu a pastrat copia: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>fara motiv.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>trimis</source>
        <extracomment>outcome of remote send: the copy was sent</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nu pot scrie %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>primit %1</source>
        <extracomment>outcome of remote get: %1 is the size in bytes of the copy received</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>sters</source>
        <extracomment>outcome of remote delete: the copy was deleted</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>setting read DATA_DIR SECTION KEY | setting write DATA_DIR SECTION KEY VALUE</source>
        <extracomment>The command names and the upper-case argument names stay as they are.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>counter read|next DATA_DIR KEY | counter set DATA_DIR KEY VALUE</source>
        <extracomment>The command names and the upper-case argument names stay as they are.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: &quot;%2&quot; nu este un numar intre %3 si %4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alegeti perioada o singura data: --year, --month sau --from si --to</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--month: &quot;%1&quot; nu este de forma aaaa-ll</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--from si --to se dau impreuna</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Total: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>table create|upgrade DATA_DIR | table pack|info|dump FILE</source>
        <extracomment>The command names and the upper-case argument names stay as they are.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--solved: &apos;D&apos; or &apos;N&apos;, not &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--count and --ids exclude each other</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>export DATA_DIR OUT.csv|OUT.xlsx [--from DATE] [--to DATE] [--mode 0|1|2]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>randul %1: %2</source>
        <extracomment>a row of the file that is not imported, and why</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>s-ar adauga %1, exista deja %2, refuzate %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>adaugate %1, exista deja %2, refuzate %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>documente citite %1 din %2, esuate %3, netratate %4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>texte de documente: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--content and --document-text exclude each other</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>textele documentelor atasate nu au fost citite inca (scan-text)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>usage: scriptorelia-tool COMMAND ...
  setting read DATA_DIR SECTION KEY | setting write DATA_DIR SECTION KEY VALUE
  counter read|next DATA_DIR KEY | counter set DATA_DIR KEY VALUE
  table create|upgrade DATA_DIR | table pack|info|dump FILE
  generate DATA_DIR --rows N [--seed S] [--years Y] [--append]
  query DATA_DIR [criteria] [--document-text TEXT] [--overdue] [--today DATE] [--order COLUMN [--desc]]
      [--count | --ids]
  scan-text DATA_DIR [--workers N] [--scans DIR]
  archive pack DATA_DIR OUT.scf | archive unpack IN.scf DIR | archive verify IN.scf
  template write OUT.xls
  list DATA_DIR OUT.xls [--from DATE] [--to DATE] [--mode 0|1|2]
  export DATA_DIR OUT.csv|OUT.xlsx [--from DATE] [--to DATE] [--mode 0|1|2]
  print DATA_DIR OUT.pdf [--from DATE] [--to DATE] [--mode 0|1|2]
  remote send DATA_DIR ARCHIVE.scf [--note TEXT] | remote list DATA_DIR
  remote get DATA_DIR ID OUT.scf | remote delete DATA_DIR ID
      [--email ADDRESS] [--password-stdin]
  journal DATA_DIR [--id N] [--from DATE] [--to DATE]
  stats DATA_DIR [--year Y | --month YYYY-MM | --from DATE --to DATE] [--mode N] [--type N]
      [--today DATE] [--xls OUT.xls]
  import DATA_DIR IN.xls|IN.xlsx|IN.csv --map FILE [--dry-run]
  --version
</source>
        <extracomment>The command and option names and the upper-case argument names stay as they are.</extracomment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>transport</name>
    <message>
        <source>Conexiunea a primit un mesaj necunoscut.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Conexiunea a primit un mesaj prea lung.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Conexiunea a primit un mesaj prea scurt.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Conexiunea a primit date fara un flux acceptat.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Conexiunea a primit date necerute.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Conexiunea a primit mai multe date decat au fost anuntate.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Un flux a fost anuntat inaintea sfarsitului celui precedent.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fluxul anuntat este mai mare decat limita permisa.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Conexiunea a primit o cerere de date nepermisa.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Conexiunea a primit prea multe cereri de date.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>serverul a refuzat conexiunea</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>serverul a inchis conexiunea</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>adresa serverului nu a fost gasita</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>sistemul nu permite aceasta operatie de retea</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>sistemul nu mai are resurse pentru o conexiune noua</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>timpul de asteptare a expirat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>pachetul este prea mare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>legatura cu reteaua s-a intrerupt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>adresa si portul sunt folosite deja de alt program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>adresa nu apartine acestui calculator</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>sistemul nu suporta aceasta operatie de retea</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>o operatie de retea anterioara nu s-a terminat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>serverul proxy cere autentificare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>stabilirea legaturii criptate a esuat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>serverul proxy a refuzat conexiunea</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>serverul proxy a inchis conexiunea</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>serverul proxy nu a raspuns in timp util</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>serverul proxy nu a fost gasit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>serverul proxy a raspuns gresit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>operatia nu este permisa in starea de acum a conexiunii</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>eroare interna a bibliotecii de criptare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>certificatul sau cheia legaturii criptate sunt gresite</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>eroare temporara a retelei</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>eroare necunoscuta a conexiunii</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>nicio eroare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>certificatul nu este emis de o autoritate de incredere</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>semnatura certificatului nu este valabila</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cheia publica a emitentului certificatului nu poate fi citita</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>certificatul nu este inca valabil</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>certificatul a expirat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>perioada de valabilitate a certificatului este gresita</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>certificatul este semnat de el insusi si nu este de incredere</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>lantul certificatului se termina intr-o autoritate care nu este de incredere</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>certificatul a fost revocat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>certificatul autoritatii emitente nu este valabil</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>lantul certificatului este prea lung</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>certificatul nu este facut pentru un server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>autoritatea emitenta nu este de incredere pentru acest scop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>autoritatea emitenta este refuzata pentru acest scop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>certificatul nu se potriveste cu cel al emitentului</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>serverul nu a prezentat niciun certificat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>certificatul este al altui server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>legaturile criptate nu sunt disponibile pe acest calculator</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>certificatul este pe lista celor interzise</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>starea certificatului nu este cunoscuta</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>starea certificatului nu a putut fi verificata</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>eroare necunoscuta a certificatului</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>transport::Link</name>
    <message>
        <source>Conexiunea nu mai preia datele trimise.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Certificatul serverului a fost refuzat: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Conexiunea a esuat: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Conexiunea a primit un refuz de flux nepermis.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Conexiunea a primit o confirmare nepermisa.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Conexiunea a primit un anunt de flux gresit.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Conexiunea a primit o acceptare de flux nepermisa.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Conexiunea a primit o cerere de date gresita.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>transport::MessageClient</name>
    <message>
        <source>Certificatul de autoritate &quot;%1&quot; nu poate fi citit.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serverul a acceptat de doua ori conectarea.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serverul a trimis un mesaj nepermis.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>transport::MessageConnection</name>
    <message>
        <source>Clientul nu a mai trimis nimic de prea mult timp.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clientul nu s-a conectat la timp.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clientul a trimis o conectare gresita.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clientul a trimis un mesaj nepermis.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clientul a anuntat un flux inainte de conectare.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>transport::MessageServer</name>
    <message>
        <source>Certificatul &quot;%1&quot; nu poate fi citit.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cheia &quot;%1&quot; nu poate fi citita.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serverul nu are certificat.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Portul %1 nu poate fi deschis: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>users</name>
    <message>
        <source>Calculul parolei a esuat.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Generatorul de numere aleatoare nu raspunde.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Administrator</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Operator</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Privitor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fisierul %1 nu este un fisier obisnuit, deci nu poate tine utilizatorii programului.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nu pot citi fisierul %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fisierul %1 are %2 octeti: este prea mare pentru fisierul utilizatorilor (cel mult %3 octeti, adica %4 de conturi).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nu pot scrie fisierul %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>xls</name>
    <message>
        <source>Fisierul .xls este deteriorat: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>sectorul %1 este dincolo de sfarsitul fisierului</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>lant de sectoare invalid</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>lant de sectoare ciclic</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>fisierul este prea scurt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>nu este un document compus (semnatura lipseste)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>antet de document compus necunoscut</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>dimensiune de minisector necunoscuta</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>numarul de sectoare FAT depaseste fisierul</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>lant DIFAT ciclic</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>directorul lipseste</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>intrarea radacina lipseste</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ministream mai scurt decat marimea declarata</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>un flux declara %1 octeti, mai mult decat fisierul</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>lant de minisectoare invalid</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>lant de minisectoare ciclic</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>fluxul &quot;%1&quot; este mai scurt decat marimea declarata</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>arbore de director invalid</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>arbore de director prea adanc</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fisierul .xls nu poate fi scris: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Listarea depaseste 65.536 de randuri, cat incape intr-o foaie .xls. Restrangeti filtrul si listati din nou.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Randul %1 este in afara foii de calcul</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fisierul &quot;%1&quot; nu poate fi deschis: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fisierul &quot;%1&quot; are %2 MB, prea mult pentru un registru .xls (cel mult %3 MB)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fisierul este in formatul Excel 5/95; salvati-l ca Excel 97-2003</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fisierul nu contine un registru de calcul Excel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>descriere de foaie prea scurta</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>prea multe foi</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>doua foi folosesc aceiasi octeti</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>numarul foilor nu corespunde</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Foaia %1 nu exista in registrul de calcul</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Foaia %1 nu este o foaie de calcul</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fisierul &quot;%1&quot; nu poate fi creat: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fisierul &quot;%1&quot; nu poate fi scris: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Celula (%1, %2) este in afara foii de calcul</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Numele foii &quot;%1&quot; nu este bun: o foaie .xls are un nume de 1 pana la 31 de caractere</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Numele foii &quot;%1&quot; nu poate contine caracterul &quot;%2&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Registrul de calcul are deja o foaie numita &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rand invalid</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Foile registrului de calcul nu pot fi copiate: lipsesc descrierile lor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tabela de texte este trunchiata</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>caracter rupt in tabela de texte</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fisierul nu este un registru Excel 97-2003 (BIFF8)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fisierul .xls este protejat cu parola si nu poate fi citit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>o celula numeste un text inexistent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>coloana %1 este in afara foii</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Foaia &quot;%1&quot; are prea multe celule goale pentru un registru de listare; salvati sablonul fara randurile si coloanele formatate in plus</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>pozitia unei foi este in afara fluxului</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>foaia nu incepe cu BOF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>o inregistrare depaseste sfarsitul fluxului</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>inregistrare prea scurta</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
