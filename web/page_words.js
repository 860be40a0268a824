// The page's texts in English and in Chinese (Simplified), each with its language tag; the
// Chinese follows the Windows dialog's own wording. Keys of `states` are the core's outcome
// words.

const MIB = 1024 * 1024;

function plural(count, one, many) {
    return `${count} ${count === 1 ? one : many}`;
}

function numberList(numbers, and) {
    return numbers.length === 1
        ? String(numbers[0])
        : `${numbers.slice(0, -1).join(', ')}${and}${numbers[numbers.length - 1]}`;
}

export const WORDS = {
    en: {
        tag: 'en',
        heading: 'Pelmora: replays to deck files',
        language: 'Language',
        dropHere: 'Drop replay files here',
        dropNote:
            'Or a folder, or choose them below. Each replay gives two or four deck files (.ydk).',
        chooseFiles: 'Choose replays…',
        chooseFolder: 'Choose a folder…',
        convertInPlace: 'Convert a folder in place…',
        uploadNote:
            'Choosing a folder, the browser may ask "Upload N files to this site?": it ' +
            'means handing the files to this page, which reads them here; nothing is sent ' +
            'anywhere. "Convert a folder in place" asks for leave to write instead, and puts ' +
            "each replay's deck files beside it, as the Windows program does.",
        updateWaiting: 'A new version of the page is ready. ',
        updateReload: 'Reload into it',
        stop: 'Stop',
        stopped: 'Stopped. ',
        problemsOnly: 'Problems only',
        folderRefused:
            'The browser was not given leave to write in that folder: nothing was ' + 'written.',
        written: (name) => `written as ${name}`,
        notWritten: (error) => `could not be written (${error})`,
        downloadAll: 'Download all (.zip)',
        clear: 'Clear the list',
        privacy:
            'The replays are read in this browser and never leave your computer. ' +
            'Once loaded, the page works offline too.',
        noWasm:
            'This browser cannot run WebAssembly, which the page needs to read replays. ' +
            'A current Chrome, Edge, Firefox or Safari can.',
        coreFailed: 'The converter could not be started: ',
        progress: (done, total) => `Converting: ${done} of ${total}`,
        reading: (found) => `Reading the folder: ${plural(found, 'file', 'files')} found so far…`,
        nothingFound: 'No replay found: what was given holds no file, or only deck files (.ydk).',
        zipping: (done, total) =>
            `Making the zip: ${done} of ${plural(total, 'deck file', 'deck files')}…`,
        zipFailed: 'The zip could not be made: ',
        summary: (listed, counts, files) =>
            (counts.converted === listed
                ? `${plural(listed, 'replay', 'replays')} converted`
                : `${plural(listed, 'file', 'files')}: ` +
                  Object.keys(WORDS.en.states)
                      .filter((state) => counts[state])
                      .map((state) => `${counts[state]} ${WORDS.en.states[state]}`)
                      .join(', ')) + `; ${plural(files, 'deck file', 'deck files')}.`,
        deck: (number) => `Deck ${number}`,
        counts: (main, extra) => `main ${main}, extra ${extra}`,
        main: 'main:',
        extra: 'extra:',
        more: (count) => `and ${plural(count, 'more code', 'more codes')}`,
        save: 'Save',
        deckFailed: 'its file could not be made',
        shortened: (name) =>
            `The name is too long for a file name: its deck files are saved ` +
            `under a shortened one, such as ${name}.`,
        states: {
            converted: 'converted',
            damaged: 'damaged',
            'not-a-replay': 'not a replay',
            'short-body': 'short body',
            'too-large': 'too large',
            unreadable: 'cannot be read',
            'write-failed': 'write failed',
            'name-clash': 'name taken',
            'permission-refused': 'permission refused',
        },
        messages: {
            damaged: (r) =>
                `The body could not be unpacked past byte ${r.unpackedBodyBytes} ` +
                `of ${r.declaredBodyBytes}: ${r.decks.length} of ${r.declaredDecks} decks read.`,
            'not-a-replay': (r) =>
                r.empty
                    ? 'The file is empty: it is not a replay.'
                    : 'Its body could not be unpacked and no deck could be read: ' +
                      'this file is not a replay.',
            'short-body': (r) =>
                r.declaredDecks
                    ? `The body ends before its decks: ${r.decks.length} of ` +
                      `${r.declaredDecks} decks read.`
                    : 'The body ends before its decks: no deck read.',
            'too-large': (r) =>
                ({
                    file: () => `The file is larger than ${r.limit / MIB} MiB: too large to read.`,
                    'body-limit': () =>
                        `Its body of ${r.declaredBodyBytes} bytes is over the page's ` +
                        `limit of ${r.limit / MIB} MiB.`,
                    'deck-limit': () =>
                        "The text of its decks would be over the page's limit of " +
                        `${r.limit / MIB} MiB.`,
                    budget: () =>
                        `Reading it would take more memory than the page's budget of ` +
                        `${r.limit / MIB} MiB (its body: ${r.declaredBodyBytes} bytes).`,
                    memory: () =>
                        `No memory could be had for its body of ${r.declaredBodyBytes} bytes.`,
                })[r.tooLarge](),
            unreadable: () => 'The browser could not read this file.',
            'name-clash': () =>
                'An earlier replay in the list has the same name, so its deck ' +
                'files would too: nothing is offered for this one.',
            'permission-refused': () =>
                'The browser was not given leave to read or write in ' +
                'this folder: nothing in it was converted or written.',
        },
        decksNotMade: (numbers) =>
            `${numbers.length === 1 ? 'Deck' : 'Decks'} ` +
            `${numberList(numbers, ' and ')}: no memory could be had for the deck file's text, ` +
            'so it could not be made.',
        decksNotWritten: (numbers, error) =>
            `${numbers.length === 1 ? 'Deck' : 'Decks'} ` +
            `${numberList(numbers, ' and ')}: the deck file could not be written beside the ` +
            `replay (${error}).`,
    },
    zh: {
        tag: 'zh-Hans',
        heading: 'Pelmora · 录像转卡组',
        language: '语言',
        dropHere: '把录像文件拖放到这里',
        dropNote: '也可以拖放文件夹，或在下面选择。每个录像生成卡组文件 2~4 个 (.ydk)。',
        chooseFiles: '选择录像文件…',
        chooseFolder: '选择文件夹…',
        convertInPlace: '就地转换文件夹…',
        uploadNote:
            '选择文件夹时，浏览器可能会问"要将 N 个文件上传到此网站吗？"：意思是把文件交给本页，' +
            '在这里读取，不会发送到任何地方。"就地转换文件夹"则请求写入权限，' +
            '像 Windows 程序一样把卡组文件写在各录像旁边。',
        updateWaiting: '本页有新版本。',
        updateReload: '重新加载到新版本',
        stop: '停止',
        stopped: '已停止。',
        problemsOnly: '只看有问题的',
        folderRefused: '浏览器没有获得在该文件夹中写入的权限：没有写入任何文件。',
        written: (name) => `已写入 ${name}`,
        notWritten: (error) => `无法写入 (${error})`,
        downloadAll: '全部下载 (.zip)',
        clear: '清空列表',
        privacy: '录像文件只在本浏览器中读取，不会离开你的电脑。页面加载后，离线也能使用。',
        noWasm: '本浏览器不能运行 WebAssembly，无法读取录像。请使用新版的 Chrome、Edge、Firefox 或 Safari。',
        coreFailed: '转换程序无法启动：',
        progress: (done, total) => `正在转换：${done}/${total}`,
        reading: (found) => `正在读取文件夹：已找到文件 ${found} 个…`,
        nothingFound: '没有找到录像文件：其中没有文件，或只有卡组文件 (.ydk)。',
        zipping: (done, total) => `正在生成 zip：${done}/${total}…`,
        zipFailed: 'zip 无法生成：',
        summary: (listed, counts, files) =>
            (counts.converted === listed
                ? `已转换录像 ${listed} 个`
                : `文件 ${listed} 个：` +
                  Object.keys(WORDS.zh.states)
                      .filter((state) => counts[state])
                      .map((state) => `${WORDS.zh.states[state]} ${counts[state]} 个`)
                      .join('，')) + `；卡组文件 ${files} 个。`,
        deck: (number) => `卡组 ${number}`,
        counts: (main, extra) => `主卡组 ${main}，额外卡组 ${extra}`,
        main: '主卡组：',
        extra: '额外卡组：',
        more: (count) => `另有 ${count} 张`,
        save: '保存',
        deckFailed: '无法生成卡组文件',
        shortened: (name) => `文件名太长，卡组文件以缩短的文件名保存，例如 ${name}。`,
        states: {
            converted: '已转换',
            damaged: '文件解压失败',
            'not-a-replay': '不是录像文件',
            'short-body': '内容不完整',
            'too-large': '文件过大',
            unreadable: '无法读取',
            'write-failed': '生成失败',
            'name-clash': '重名',
            'permission-refused': '没有权限',
        },
        messages: {
            damaged: (r) =>
                `文件解压失败：只解出 ${r.declaredBodyBytes} 字节中的 ` +
                `${r.unpackedBodyBytes} 字节，读出卡组 ${r.decks.length}/${r.declaredDecks} 个。`,
            'not-a-replay': (r) =>
                r.empty
                    ? '文件是空的：这不是录像文件。'
                    : '文件解压失败，读不出卡组：这不是录像文件。',
            'short-body': (r) =>
                r.declaredDecks
                    ? `内容在卡组之前结束：读出卡组 ${r.decks.length}/${r.declaredDecks} 个。`
                    : '内容在卡组之前结束：没有读出卡组。',
            'too-large': (r) =>
                ({
                    file: () => `文件大于 ${r.limit / MIB} MiB，过大，无法读取。`,
                    'body-limit': () =>
                        `内容 ${r.declaredBodyBytes} 字节，超过本页的上限 ${r.limit / MIB} MiB。`,
                    'deck-limit': () => `卡组文本会超过本页的上限 ${r.limit / MIB} MiB。`,
                    budget: () =>
                        `读取它所需的内存超过本页的内存预算 ${r.limit / MIB} MiB` +
                        `（内容 ${r.declaredBodyBytes} 字节）。`,
                    memory: () => `内存不足，无法容纳 ${r.declaredBodyBytes} 字节的内容。`,
                })[r.tooLarge](),
            unreadable: () => '浏览器无法读取这个文件。',
            'name-clash': () =>
                '列表中前面的录像与它同名，卡组文件也会同名：这个录像不提供卡组文件。',
            'permission-refused': () =>
                '浏览器没有获得读取或写入此文件夹的权限：其中没有转换或写入任何文件。',
        },
        decksNotMade: (numbers) => `卡组 ${numbers.join('、')}：内存不足，无法生成卡组文件。`,
        decksNotWritten: (numbers, error) =>
            `卡组 ${numbers.join('、')}：无法在录像旁边写入卡组文件 (${error})。`,
    },
};

// The page's language from the browser's preferences: Chinese for any zh, else English.
export function preferredLanguage(languages) {
    for (const tag of languages) {
        const primary = tag.toLowerCase().split('-')[0];
        if (primary === 'zh') {
            return 'zh';
        }
        if (primary === 'en') {
            return 'en';
        }
    }
    return 'en';
}
